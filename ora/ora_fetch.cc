// ora_fetch.cc - placeholder until its implementation lands.
