// oci_session.cc - placeholder until its implementation lands.
