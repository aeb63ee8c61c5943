// oci_stmt.cc - placeholder until its implementation lands.
