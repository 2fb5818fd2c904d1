// What libc++'s <cmath> needs of the C runtime's <math.h> beyond what Wine's declares: the long
// double forms (MSVC's long double is double, and its header defines them inline), erfc and the
// nexttoward family. Declarations only: the ABI check reads the module, it never runs it.
#pragma once
#include_next <math.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FLOORLOCK_LONG_DOUBLE_FORM(name) long double __cdecl name##l(long double);
FLOORLOCK_LONG_DOUBLE_FORM(acos)
FLOORLOCK_LONG_DOUBLE_FORM(acosh)
FLOORLOCK_LONG_DOUBLE_FORM(asin)
FLOORLOCK_LONG_DOUBLE_FORM(asinh)
FLOORLOCK_LONG_DOUBLE_FORM(atan)
FLOORLOCK_LONG_DOUBLE_FORM(atanh)
FLOORLOCK_LONG_DOUBLE_FORM(cbrt)
FLOORLOCK_LONG_DOUBLE_FORM(ceil)
FLOORLOCK_LONG_DOUBLE_FORM(cos)
FLOORLOCK_LONG_DOUBLE_FORM(cosh)
FLOORLOCK_LONG_DOUBLE_FORM(erf)
FLOORLOCK_LONG_DOUBLE_FORM(erfc)
FLOORLOCK_LONG_DOUBLE_FORM(exp)
FLOORLOCK_LONG_DOUBLE_FORM(exp2)
FLOORLOCK_LONG_DOUBLE_FORM(expm1)
FLOORLOCK_LONG_DOUBLE_FORM(fabs)
FLOORLOCK_LONG_DOUBLE_FORM(floor)
FLOORLOCK_LONG_DOUBLE_FORM(lgamma)
FLOORLOCK_LONG_DOUBLE_FORM(log)
FLOORLOCK_LONG_DOUBLE_FORM(log10)
FLOORLOCK_LONG_DOUBLE_FORM(log1p)
FLOORLOCK_LONG_DOUBLE_FORM(log2)
FLOORLOCK_LONG_DOUBLE_FORM(logb)
FLOORLOCK_LONG_DOUBLE_FORM(nearbyint)
FLOORLOCK_LONG_DOUBLE_FORM(sin)
FLOORLOCK_LONG_DOUBLE_FORM(sinh)
FLOORLOCK_LONG_DOUBLE_FORM(sqrt)
FLOORLOCK_LONG_DOUBLE_FORM(tan)
FLOORLOCK_LONG_DOUBLE_FORM(tanh)
FLOORLOCK_LONG_DOUBLE_FORM(tgamma)
#undef FLOORLOCK_LONG_DOUBLE_FORM

long double __cdecl atan2l(long double, long double);
long double __cdecl fdiml(long double, long double);
long double __cdecl fmaxl(long double, long double);
long double __cdecl fminl(long double, long double);
long double __cdecl fmodl(long double, long double);
long double __cdecl frexpl(long double, int*);
long double __cdecl hypotl(long double, long double);
int __cdecl ilogbl(long double);
long double __cdecl ldexpl(long double, int);
long double __cdecl modfl(long double, long double*);
long double __cdecl nextafterl(long double, long double);
long double __cdecl powl(long double, long double);
long double __cdecl remainderl(long double, long double);
long double __cdecl remquol(long double, long double, int*);
long double __cdecl scalblnl(long double, long);
long double __cdecl scalbnl(long double, int);

double __cdecl erfc(double);
float __cdecl erfcf(float);
double __cdecl nexttoward(double, long double);
float __cdecl nexttowardf(float, long double);
long double __cdecl nexttowardl(long double, long double);

#ifdef __cplusplus
}
#endif
