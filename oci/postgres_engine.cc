// postgres_engine.cc - placeholder until its implementation lands.
