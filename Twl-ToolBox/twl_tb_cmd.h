// Tool-box commands (`Cmd`): coded command texts turned into printer bytes and
// back, and the builders of the print-control escape sequences.
//
// Every function is reentrant; a CommandSession belongs to the thread that
// uses it. No function throws.
#pragma once

#include <cstdint>

#include "common/command_session.h"
#include "common/export.h"

extern "C" {

// Reads a coded text of `length` bytes (need not be terminated) into a new
// session: an exact copy of the text and the raw bytes it stands for. Null for
// a null text, a zero length, or no memory. Free with Twl_Tb_Cmd_Exit.
TWL_EXPORT twl::CommandSession* Twl_Tb_Cmd_InitCoded(const char* text, uint32_t length);

// Makes a session from `count` raw bytes: an exact copy and their coded text
// "[1B 40]" with a NUL (coded length 3 * count + 2). Null for null bytes, a
// zero count, a count whose text would not fit 32 bits, or no memory.
TWL_EXPORT twl::CommandSession* Twl_Tb_Cmd_InitRaw(const uint8_t* bytes, uint32_t count);

// The session's raw bytes and their count; the bytes stay owned by the session.
// 1, or 0 when an argument is null.
TWL_EXPORT int Twl_Tb_Cmd_GetRaw(twl::CommandSession* session, const uint8_t** bytes, uint32_t* count);

// The session's coded text and its length; owned by the session. 1, or 0 when
// an argument is null.
TWL_EXPORT int Twl_Tb_Cmd_GetCoded(twl::CommandSession* session, const char** text, uint32_t* length);

// The session's coded text. Only a session made by Twl_Tb_Cmd_InitRaw gives a
// NUL-terminated text. 1, or 0 when an argument is null.
TWL_EXPORT int Twl_Tb_Cmd_GetCodedStr(twl::CommandSession* session, const char** text);

// Frees the session and both of its buffers; null is ignored.
TWL_EXPORT void Twl_Tb_Cmd_Exit(twl::CommandSession* session);

// The builders below share one contract: with a null buffer they return the
// number of bytes they need and touch nothing; with a buffer smaller than that
// they write nothing and return 0; otherwise they return the number of bytes
// written, never more than `size`.

// 1B F0 05 01 d, d = density clamped to -100..100 (percent). Needs 5.
TWL_EXPORT uint32_t Twl_Tb_Cmd_SetEcPrintDensity(uint8_t* buffer, uint32_t size, int32_t density);

// Speed in mm/s (the low 16 bits count): above 250 1B F0 01 02 hi lo, else
// 1B F0 01 01 s 00. Needs 6.
TWL_EXPORT uint32_t Twl_Tb_Cmd_SetEcPrintSpeed(uint8_t* buffer, uint32_t size, uint32_t speed);

// One dot line of `row_length` bytes (the low 16 bits count; 1..255): the
// run-length packed form 1B F0 03 L when it is shorter, else 1B F0 02 n and
// the row. Needs 2 * row length + 4 even when less is written. 0 for a null
// row or a row length outside 1..255.
TWL_EXPORT uint32_t Twl_Tb_Cmd_SetEcGraphicDotLine(uint8_t* buffer, uint32_t size, const uint8_t* row,
                                                   uint32_t row_length);

// Repeats the last dot line `count` times: one 1B F0 04 01 k per started 255
// lines. Needs 5 per command (5 for a count of 0); a count of 0 writes nothing
// and returns 0.
TWL_EXPORT uint32_t Twl_Tb_Cmd_SetEcRepeatDotLine(uint8_t* buffer, uint32_t size, uint32_t count);

// End of print with cut value v (the low byte): 1B F0 06 01 v. Needs 5.
TWL_EXPORT uint32_t Twl_Tb_Cmd_SetEcEndOfPrint(uint8_t* buffer, uint32_t size, uint32_t cut);

// Form feed 0C. Needs 1.
TWL_EXPORT uint32_t Twl_Tb_Cmd_SetEcFormFeed(uint8_t* buffer, uint32_t size);

// Presenter control 1B F0 10 04 a b c d (the low bytes). Needs 8.
TWL_EXPORT uint32_t Twl_Tb_Cmd_SetEcPresenterControl(uint8_t* buffer, uint32_t size, uint32_t a, uint32_t b,
                                                     uint32_t c, uint32_t d);

}  // extern "C"
