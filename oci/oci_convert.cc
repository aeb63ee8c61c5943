// oci_convert.cc - placeholder until its implementation lands.
