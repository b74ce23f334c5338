/* Forced into every C++ file of a musl build (musl.cmake).  The C++
 * library's headers here were configured for glibc: what they ask of it
 * is given here from musl's equivalents, or declared for inline functions
 * that the library never calls (<atomic> brings in std::mutex). */
#ifndef TERMCAP_MUSL_CXX_H
#define TERMCAP_MUSL_CXX_H
#define __GLIBC_PREREQ(major, minor) 0
#include <locale.h>
#include <pthread.h>
#include <time.h>
typedef locale_t __locale_t;
extern "C" int pthread_cond_clockwait(pthread_cond_t *, pthread_mutex_t *, clockid_t,
                                      const struct timespec *);
#endif
