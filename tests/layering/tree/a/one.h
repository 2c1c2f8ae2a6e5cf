/*
 * Declares one(), which b/ includes directly and c/ through its header.
 */
#pragma once
int one();
