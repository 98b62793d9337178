// The XML settings file of the second tool box: a program opens the file
// under its application name, reads and writes named values, and closes it,
// which saves it. The file is an XML document whose root element
// `Configuration` carries the attribute `Application`; each setting is one
// child element named after its key (blanks as underscores) whose text is the
// value. Values are code page 1252 texts.
//
// Texts are escaped before they go into the document: the control characters
// backspace, tab, form feed, carriage return and line feed as "\b", "\t",
// "\f", "\r", "\n" (string values only), a backslash that a reader could take
// for the start of such a sequence as "\\", then "&", "<", ">", '"' and "'" as
// their entities; the XML writer escapes once more, so on disk those five
// stand escaped twice (a&b is stored as a&amp;amp;b).
//
// A file that belongs to another application, or that exists but is not such
// a document, is never overwritten: it opens as an empty document whose
// values stay in memory, and closing leaves the file as it was.
//
// Threads: a document belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "common/export.h"

class CTwl_Tb2XmlSettings;

extern "C" {

// Opens the settings of `application_name` in the file at `path` (UTF-8 file
// system path). A missing file opens as a fresh document. Null only when the
// document object cannot be made or an argument is null.
TWL_EXPORT CTwl_Tb2XmlSettings* Twl_Tb2_XmlOpenFile(const char* application_name, const char* path);

// Indents, saves (unless the file is another's) and frees the document; null
// is ignored. A save that fails leaves the old file as it was.
TWL_EXPORT void Twl_Tb2_XmlCloseFile(CTwl_Tb2XmlSettings* document);

// Removes every setting; null is ignored.
TWL_EXPORT void Twl_Tb2_XmlClearSettings(CTwl_Tb2XmlSettings* document);

// Writers: the value replaces the setting's text; a key that cannot form an
// element name, or a null document or key, changes nothing.
TWL_EXPORT void Twl_Tb2_XmlSettingWriteBoolean(CTwl_Tb2XmlSettings* document, const char* key, bool value);
TWL_EXPORT void Twl_Tb2_XmlSettingWriteByte(CTwl_Tb2XmlSettings* document, const char* key, uint8_t value);
TWL_EXPORT void Twl_Tb2_XmlSettingWriteDword(CTwl_Tb2XmlSettings* document, const char* key, uint32_t value);
TWL_EXPORT void Twl_Tb2_XmlSettingWriteInt(CTwl_Tb2XmlSettings* document, const char* key, int32_t value);
// Two upper-case hex digits per byte; an empty text for null bytes.
TWL_EXPORT void Twl_Tb2_XmlSettingWriteData(CTwl_Tb2XmlSettings* document, const char* key, const uint8_t* bytes,
                                            uint16_t count);
TWL_EXPORT void Twl_Tb2_XmlSettingWriteString(CTwl_Tb2XmlSettings* document, const char* key, const char* text);

// Readers: the default when the document or the setting is absent.
// A Boolean is true for "true" in any case of letters, false for any other
// text. Numbers are read as the C library reads them with base 0 (decimal,
// "0x" hex, leading-"0" octal); a text that is no number reads as 0; a Byte
// keeps the low 8 bits.
TWL_EXPORT bool Twl_Tb2_XmlSettingReadBoolean(CTwl_Tb2XmlSettings* document, const char* key, bool default_value);
TWL_EXPORT uint8_t Twl_Tb2_XmlSettingReadByte(CTwl_Tb2XmlSettings* document, const char* key,
                                              uint8_t default_value);
TWL_EXPORT uint32_t Twl_Tb2_XmlSettingReadDword(CTwl_Tb2XmlSettings* document, const char* key,
                                                uint32_t default_value);
TWL_EXPORT int32_t Twl_Tb2_XmlSettingReadInt(CTwl_Tb2XmlSettings* document, const char* key,
                                             int32_t default_value);

// Reads `count` bytes stored as hex into `buffer`. With `keep` set, an absent
// or malformed setting leaves the buffer as it is and the result is `count`;
// without it the result is 0 then. A text of exactly 2 x count characters is
// decoded into the buffer and the result is `count`. A null buffer gives 0.
TWL_EXPORT uint16_t Twl_Tb2_XmlSettingReadData(CTwl_Tb2XmlSettings* document, const char* key, bool keep,
                                               uint8_t* buffer, uint16_t count);

// Reads a string (the default text when absent; a null default is empty) and
// returns its length + 1. With a buffer, copies as much of the text as fits
// into `size` bytes, always NUL-terminated; a result above `size` tells that
// the text was cut. Ask with a null buffer to learn the size needed.
TWL_EXPORT uint32_t Twl_Tb2_XmlSettingReadString(CTwl_Tb2XmlSettings* document, const char* key,
                                                 const char* default_text, char* buffer, uint32_t size);

}  // extern "C"
