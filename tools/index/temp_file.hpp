// A temporary file that an interrupted command takes with it: while one is
// held, SIGINT, SIGTERM and SIGHUP remove it and then end the program as the
// signal would have, so that its status shows the signal.  A signal that the
// program was started ignoring stays ignored.
#pragma once

namespace tcap {

// mkstemp(templ), the file it creates held from the moment it exists.  -1
// with errno set on failure (ENAMETOOLONG for a name longer than PATH_MAX).
int make_temp(char *templ);

// The held file was renamed or removed: a signal no longer touches it.
void release_temp();

}  // namespace tcap
