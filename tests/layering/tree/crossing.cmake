# lib_b and lib_c include a/one.h and link nothing; lib_a's own include is its own.
set(TP_TARGETS lib_a lib_b lib_c)
set(lib_a_SOURCES "${ROOT}/a/one.cpp")
set(lib_b_SOURCES "${ROOT}/b/two.cpp")
set(lib_c_SOURCES "${ROOT}/c/three.cpp")
