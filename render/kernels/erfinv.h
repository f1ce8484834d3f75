// The inverse error function of Giles, "Approximating the erfinv function" (2010), in its
// single-precision version: the coefficients of its two polynomials, written once for the
// "norm_transform" kernel (in float) and the transformer's range (in double).
#pragma once

// Highest power first. The central polynomial is taken for -ln w < 5, in t = -ln w - 2.5,
// the tail polynomial otherwise, in t = sqrt(-ln w) - 3, where w = (1 - x)(1 + x).
// C(v) spells each coefficient as a literal of the caller's type.
#define ORBELLE_ERFINV_CENTRAL(C)                                                                            \
    C(2.81022636e-08), C(3.43273939e-07), C(-3.5233877e-06), C(-4.39150654e-06), C(0.00021858087),          \
        C(-0.00125372503), C(-0.00417768164), C(0.246640727), C(1.50140941)
#define ORBELLE_ERFINV_TAIL(C)                                                                               \
    C(-0.000200214257), C(0.000100950558), C(0.00134934322), C(-0.00367342844), C(0.00573950773),           \
        C(-0.0076224613), C(0.00943887047), C(1.00167406), C(2.83297682)
#define ORBELLE_ERFINV_TERMS 9
#define ORBELLE_FLOAT_LITERAL(v) v##f
#define ORBELLE_DOUBLE_LITERAL(v) v
