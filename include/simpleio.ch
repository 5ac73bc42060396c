/*
 * simpleio.ch: ? and ?? write to standard output (OutStd()) instead of the console, so that a
 * program's output can be redirected.
 */
#ifndef _SIMPLEIO_CH
#define _SIMPLEIO_CH

#command ? [<list,...>]   => OutStd( hb_eol() ) [; OutStd( <list> )]
#command ?? [<list,...>]  => OutStd( <list> )

#endif
