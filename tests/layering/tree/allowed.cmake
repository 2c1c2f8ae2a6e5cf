# lib_b links lib_a, and lib_c reaches it through lib_b.
set(TP_TARGETS lib_a lib_b lib_c)
set(lib_a_SOURCES "${ROOT}/a/one.cpp")
set(lib_b_SOURCES "${ROOT}/b/two.cpp")
set(lib_b_LINKS lib_a)
set(lib_c_SOURCES "${ROOT}/c/three.cpp")
set(lib_c_LINKS lib_b)
