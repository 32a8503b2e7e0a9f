// The message of a trace point: the conversions the module's texts use are written straight into
// the buffer; any other format goes to vsnprintf, so the text is always what vsnprintf makes.
#pragma once

#include <cstdarg>
#include <cstddef>

#pragma GCC visibility push(hidden)
namespace trc {

// As vsnprintf: at most `size` - 1 characters and the end, the length the whole text has (so a
// result of `size` or more means it was cut), negative when the format cannot be used. Written
// here: %d %i %u %x %X %c %s %% with the sizes l, ll and z, and no flags, width or precision.
int FormatMessage(char* out, std::size_t size, const char* fmt, va_list ap);

} // namespace trc
#pragma GCC visibility pop
