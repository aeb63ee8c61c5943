/*
 * display.h - how the report shows a name on a terminal: the columns it
 * takes (counted by UTF-8 character, wide characters as two, combining
 * marks as none) and the escaped form of its control bytes.  No locale is
 * consulted; the width table is the tool's own.
 */
#ifndef KETRAND_DRIVER_DISPLAY_H
#define KETRAND_DRIVER_DISPLAY_H

/* Room for the longest escaped form of one byte and its NUL. */
#define ESCAPED_BYTE_SIZE 5

/* 1 for a control byte (0x00 to 0x1f, and DEL, 0x7f), else 0. */
int isControlByte(unsigned char byte);

/* 1 when the NUL-terminated text holds a control byte, else 0. */
int hasControlByte(const char *text);

/*
 * Writes the form a control byte is shown in, as ls shows it, into out
 * (ESCAPED_BYTE_SIZE bytes), NUL-terminated: "\a" "\b" "\t" "\n" "\v" "\f"
 * "\r" for bytes 7 to 13, a backslash and three octal digits ("\033",
 * "\177") for the others.  Gives its length (2 or 4); for a byte that is
 * no control byte, writes the byte itself and gives 1.
 */
int escapeControlByte(unsigned char byte, char *out);

/*
 * The columns a character takes: 0 for combining marks and zero-width
 * characters, 2 for East Asian Wide and Fullwidth characters, 1 for every
 * other code point (controls and unassigned ones included).
 */
int codePointWidth(unsigned long codePoint);

/*
 * The columns the NUL-terminated text takes when printed: each well-formed
 * UTF-8 sequence counts its character's width; each byte that does not
 * start one (a stray continuation byte, an overlong form, a surrogate, a
 * cut sequence, 0xf8 and above) counts 1.  With escapeControls non-zero a
 * control byte counts the length of its escaped form instead.  A null text
 * is 0 wide.
 */
int displayWidth(const char *text, int escapeControls);

#endif /* KETRAND_DRIVER_DISPLAY_H */
