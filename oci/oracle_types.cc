// oracle_types.cc - placeholder until its implementation lands.
