// sqlite_dictionary.cc - placeholder until its implementation lands.
