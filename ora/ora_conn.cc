// ora_conn.cc - placeholder until its implementation lands.
