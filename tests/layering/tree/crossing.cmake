# lib_b and lib_c include a/one.h and link nothing; lib_a's own include is its own;
# lib_d includes a header of the tests.
set(TP_TARGETS lib_a lib_b lib_c lib_d)
set(lib_a_SOURCES "${ROOT}/a/one.cpp")
set(lib_b_SOURCES "${ROOT}/b/two.cpp")
set(lib_c_SOURCES "${ROOT}/c/three.cpp")
set(lib_d_SOURCES "${ROOT}/d/four.cpp")
