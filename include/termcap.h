/*
 * termcap.h - terminal capabilities from plain-text description files.
 *
 * A program loads the description (the entry) of its terminal with
 * tgetent(), asks for capabilities with tgetnum(), tgetflag() and
 * tgetstr(), builds cursor motions with tgoto() and sends strings with
 * their padding through tputs().
 *
 * All state is process-wide and no call may overlap another.  Capability
 * names are the first two characters of the given string, compared
 * case-sensitively.
 */
#ifndef TERMCAP_H
#define TERMCAP_H

#if defined(__GNUC__) || defined(__clang__)
#  define TERMCAP_API __attribute__((visibility("default")))
#else
#  define TERMCAP_API
#endif

#ifdef __cplusplus
#  if __cplusplus >= 201103L
#    define TERMCAP_NOEXCEPT noexcept
#  else
#    define TERMCAP_NOEXCEPT throw()
#  endif
extern "C" {
#else
#  define TERMCAP_NOEXCEPT
#endif

/*
 * Loads the entry of terminal `name` into `bp` (1024 bytes; at most 1023
 * characters and a NUL are written) and makes it the current entry for the
 * queries.  The buffer must stay alive and unchanged while queries are made.
 * A null `bp` selects a 1024-byte buffer inside the library.
 *
 * Files searched: the names in $TERMCAP when it begins with '/', '\' or a
 * drive designator; else $TERMPATH; else $HOME/.termcap and the system
 * database.  $TERMCAP may instead hold an entry, used when it carries
 * `name`.  A set-user-ID or set-group-ID process ignores all three
 * variables and reads the system database alone.  Names of up to 63
 * characters resolve, through tc= references up to 32 levels deep.
 *
 * Returns 1 when the entry was loaded, 0 otherwise (not found, no file
 * readable, bad entry, reference loop; a null or empty `name`, or one
 * holding ':', which loads an empty entry and reads no file).  May write
 * "Termcap entry too long\n", "Bad termcap entry\n" or
 * "Infinite tc= loop\n" to descriptor 2.
 */
TERMCAP_API int tgetent(char *bp, const char *name) TERMCAP_NOEXCEPT;

/* Value of numeric capability `id` (co#80 gives 80); -1 when absent or
 * cancelled (id@).  A leading 0 reads the digits in base 8. */
TERMCAP_API int tgetnum(const char *id) TERMCAP_NOEXCEPT;

/* 1 when boolean capability `id` is present, else 0. */
TERMCAP_API int tgetflag(const char *id) TERMCAP_NOEXCEPT;

/*
 * Decodes string capability `id` into the caller's storage at *area, which
 * is advanced past the decoded string's NUL; returns the string's start.
 * Returns NULL, touching nothing, when the capability is absent or
 * cancelled, or when `area` or *area is NULL.  The storage must have room
 * for the string: 1024 bytes always hold one.
 */
TERMCAP_API char *tgetstr(const char *id, char **area) TERMCAP_NOEXCEPT;

/*
 * Expands cursor-motion string `cm` for column `destcol` and line
 * `destline`.  Returns a static buffer valid until the next call, or the
 * constant "OOPS" when `cm` is NULL, holds an unknown % code, or the
 * result would exceed 63 bytes.  Reads BC and UP.  The result may hold
 * NUL bytes where a coordinate is sent as a raw byte.
 */
TERMCAP_API char *tgoto(const char *cm, int destcol, int destline) TERMCAP_NOEXCEPT;

/*
 * Sends `str` through `outc`, one call per character (as a signed char
 * widened to int), then the pad characters (PC) that its leading delay
 * (milliseconds, optional tenths, optional '*' for times `affcnt`) needs
 * at line speed `ospeed`.  Does nothing when `str` or `outc` is NULL.
 */
TERMCAP_API void tputs(const char *str, int affcnt, int (*outc)(int)) TERMCAP_NOEXCEPT;

/* Set by the program, only read by the library; null or zero at load. */
TERMCAP_API extern char *BC;     /* backspace string; NULL means "\b" */
TERMCAP_API extern char *UP;     /* cursor-up string; NULL means none */
TERMCAP_API extern char PC;      /* pad character */
TERMCAP_API extern short ospeed; /* line-speed code 1..14, 0 for none */

#ifdef __cplusplus
}
#endif

#endif /* TERMCAP_H */
