#ifndef QUILLFEN_DATA_DECIMALTEXT_H
#define QUILLFEN_DATA_DECIMALTEXT_H

#include <string>

// Numbers as spreadsheets write them into CSV files, read and written without the
// process locale (a viewer running in a German locale must still read 0.5).

// A plain decimal number: optional sign, digits with at most one decimal mark, optional
// exponent; blanks around it are allowed. The decimal mark is '.', and with decimalComma
// also ',' (never both in one number). Hexadecimal, inf, nan, thousands separators and
// anything else are refused, and so is a value outside the range of a double.
bool ParseDecimal(const std::string& text, bool decimalComma, double& value);

// A whole number in the same spelling; 12.0 is accepted, 12.5 is not.
bool ParseWholeNumber(const std::string& text, bool decimalComma, long long& value);

// The shortest text that reads back as exactly the same double ('.' as the mark).
std::string FormatDecimal(double value);

// The text (read as ToUtf8 reads it) cut to at most maxCharacters UTF-8 characters, with
// "..." when cut and control characters escaped, for quoting a cell in a one-line message.
std::string CutForMessage(const std::string& text, size_t maxCharacters = 60);

// Text as it goes into the dataset: kept when it is valid UTF-8, otherwise read as
// Windows-1252, the code page spreadsheets in western European locales save plain CSV in.
std::string ToUtf8(const std::string& text);
bool IsValidUtf8(const std::string& text);

#endif
