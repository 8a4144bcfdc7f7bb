// Conditions that hold unless the code itself is wrong, in the manner of
// SQLite's ALWAYS and NEVER: a guard on such a condition stays in every
// build and still gives its quiet failure, so a released program never
// crashes on it, but a Debug or sanitizer build stops at the guard with its
// file and line, so that a caller's mistake is not hidden behind the same
// return as damaged input. Not for conditions that any input can bring
// about: those are checked plainly and reported.
//
//     if (NEVER(!record)) return -1;
//     if (ALWAYS(n < MAX_ITEMS)) items[n++] = item;
//
// The build defines KS_STOP_ON_BROKEN_INVARIANT for Debug and for
// sanitizer builds.
#pragma once

// Writes "<file>:<line>: broken invariant: <check>" on standard error and
// aborts the process.
[[noreturn]] void stop_on_broken_invariant(const char *check, const char *file, int line);

#if defined(KS_STOP_ON_BROKEN_INVARIANT)
constexpr bool invariants_stop = true;
#define ALWAYS(x) \
    (static_cast<bool>(x) ? true : (stop_on_broken_invariant("ALWAYS(" #x ")", __FILE__, __LINE__), false))
#define NEVER(x) \
    (static_cast<bool>(x) ? (stop_on_broken_invariant("NEVER(" #x ")", __FILE__, __LINE__), true) : false)
#else
constexpr bool invariants_stop = false;
#define ALWAYS(x) static_cast<bool>(x)
#define NEVER(x) static_cast<bool>(x)
#endif
