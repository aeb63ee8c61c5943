// ora_diag.cc - placeholder until its implementation lands.
