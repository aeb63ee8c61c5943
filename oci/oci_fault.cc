// oci_fault.cc - placeholder until its implementation lands.
