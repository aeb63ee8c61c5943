// oci_handles.cc - placeholder until its implementation lands.
