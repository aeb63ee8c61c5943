// ora_cursor.cc - placeholder until its implementation lands.
