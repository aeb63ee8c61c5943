// oci_attrs.cc - placeholder until its implementation lands.
