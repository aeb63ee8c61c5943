// oci_error.cc - placeholder until its implementation lands.
