// JSON-line output of the driver: one object per line on stdout, flushed, with the time in
// milliseconds since the driver started. Single-threaded use.
#pragma once

#include <cstdint>
#include <string>

// A JSON string literal of the text (bytes above 0x7f as \u00xx).
std::string JsonText(const std::string& text);
// Milliseconds since the program started.
int64_t ElapsedMs();
// Prints {"t": <ms>, "event": <event>, <fields>} where fields is already JSON ("" for none).
void Emit(const char* event, const std::string& fields);
