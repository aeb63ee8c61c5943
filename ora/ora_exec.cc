// ora_exec.cc - placeholder until its implementation lands.
