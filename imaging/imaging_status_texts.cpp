// TvxImaging: the texts of the imaging SDK's status codes and the status
// check every SDK call site uses (see vx_imaging.h).
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "imaging/vx_imaging.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

// One row of the table that turns an SDK status into text. GetGdPictureErrorMessage searches the
// rows by code, and CheckGdPictureResult puts the text it returns into the exception it throws. A
// new row must go in at its place by code, since the search halves the table and would miss rows
// that are out of order.
struct StatusText {
  // The SDK's status value and the key of the search. It occurs once in the table; 0 has no row
  // because it means success and is answered before the search.
  uint32_t code;
  // Points to a string literal, which lives as long as the program, so rows own nothing and the
  // table can be constexpr.
  const char16_t* text;
};

// Sorted by code. The texts are the SDK's own, blanks included ("object
// busy  exception").
constexpr StatusText kStatusTexts[] = {
    {1, u"generic error exception"},
    {2, u"invalid parameter exception"},
    {3, u"out of memory exception"},
    {4, u"object busy  exception"},
    {5, u"insufficient buffer exception"},
    {6, u"not implemented exception"},
    {7, u"win32 exception"},
    {8, u"wrong state exception"},
    {9, u"aborted exception"},
    {10, u"file not found exception"},
    {11, u"value overflow"},
    {12, u"access denied exception"},
    {13, u"unknown image format"},
    {14, u"font family not found exception"},
    {15, u"font style not found exception"},
    {16, u"not true type font exception"},
    {17, u"unsupported gdiplus version"},
    {18, u"gdi plus not initialized exception"},
    {19, u"property not found exception"},
    {20, u"property not supported exception"},
    {21, u"profile not found exception"},
    {22, u"unsupported image format exception"},
    {23, u"template not found exception"},
    {24, u"printing exception exception"},
    {25, u"operation timed out exception"},
    {30, u"twain error exception"},
    {31, u"wrong gdtwain version exception"},
    {32, u"bad twainstate exception"},
    {33, u"twain transfer canceled exception"},
    {34, u"twain transfer error exception"},
    {36, u"twain invalid transfer mode exception"},
    {41, u"cannot create file exception"},
    {50, u"invalid barcode exception"},
    {61, u"not indexed pixel format"},
    {62, u"unsupported pixel format"},
    {63, u"invalid pdf handle exception"},
    {64, u"max pages reached exception"},
    {65, u"max document size reached exception"},
    {66, u"not enough tokens exception"},
    {100, u"internet open error exception"},
    {101, u"internet connect error exception"},
    {102, u"internet http open request error exception"},
    {103, u"internet http query error exception"},
    {104, u"internet http send request error exception"},
    {105, u"internet http invalid file length exception"},
    {106, u"internet http transfer error exception"},
    {107, u"internet http write file error exception"},
    {300, u"internet ftp get file error exception"},
    {301, u"internet ftp write file error exception"},
    {500, u"pdf document must be unencrypted exception"},
    {501, u"pdf cannot be decrypted exception"},
    {502, u"pdf password needed exception"},
    {503, u"pdf bad password exception"},
    {504, u"pdf cannot open file exception"},
    {505, u"pdf rendering page error exception"},
    {506, u"pdf generic error exception"},
    {507, u"pdf error adding image exception"},
    {511, u"pdf unsupported in pdfa exception"},
    {512, u"pdf invalid content exception"},
    {513, u"pdf unsupported version exception"},
    {800, u"ocr tesseract dll required exception"},
    {801, u"ocr dictionary not found"},
    {802, u"ocr unhandled exception exception"},
    {900, u"certificate wrong password exception"},
    {901, u"certificate wrong format exception"},
    {902, u"certificate wrong private key exception"},
    {903, u"certificate not found exception"},
    {904, u"certificate unsupported hash algorithm exception"},
    {1001, u"barcode invalid length exception"},
    {1002, u"barcode invalid start exception"},
    {1003, u"barcode invalid stop exception"},
    {1004, u"barcode length must be 13 or 14 exception"},
    {1005, u"barcode not numeric exception"},
    {1006, u"barcode cannot determine start exception"},
    {1007, u"barcode unknown start type exception"},
    {1008, u"barcode no start in current code set exception"},
    {1009, u"barcode could not insert start exception"},
    {1010, u"barcode no encoding value found exception"},
    {1011, u"barcode invalid data exception"},
    {1012, u"barcode invalid destination size exception"},
    {1013, u"barcode invalid manufacturer code exception"},
    {1014, u"barcode length must be 7 or 8 exception"},
    {1015, u"barcode length must be multiple of 2 exception"},
    {1016, u"barcode must start with 9 7 8 or bad length exception"},
    {1017, u"barcode must start with 49 exception"},
    {1018, u"barcode barcode length must be 5 or 6 or 9 or 11 exception"},
    {1019, u"barcode barcode length must be 12 exception"},
    {1020, u"barcode barcode length must be 8 or 12 exception"},
    {1021, u"barcode barcode must binary char exception"},
    {1022, u"barcode illegal upca exception"},
    {1023, u"barcode barcode length must be 2 exception"},
    {1024, u"barcode barcode length must be 5 exception"},
    {1025, u"barcode length must be 12 or 13 exception"},
    {1026, u"barcode length must be 11 or 12 exception"},
    {1100, u"barcode 1 d reader plugin not loaded exception"},
    {1101, u"barcode 1 d reader unknown error exception"},
    {1200, u"barcode data matrix reader plugin not loaded exception or aztec reader plugin not loaded exception"},
    {1201, u"barcode data matrix reader unknown error exception"},
    {1300, u"barcode qr code reader plugin not loaded exception"},
    {1400, u"barcode pdf 417 reader plugin not loaded exception"},
    {1500, u"barcode qr encoder invalid version exception"},
    {1501, u"barcode qr encoder not numeric data exception"},
    {1502, u"barcode qr encoder not alphanumeric data exception"},
    {1503, u"barcode qr encoder not 8 bit data exception"},
    {1504, u"barcode qr encoder not kanji data exception"},
    {1510, u"barcode data matrix encoder invalid version exception"},
    {1511, u"barcode data matrix encoder invalid mode exception"},
    {1520, u"barcode pdf 417 encoder invalid version exception"},
    {1521, u"barcode pdf 417 encoder not numeric data exception"},
    {1522, u"barcode pdf 417 encoder not text data exception"},
    {1523, u"barcode pdf 417 encoder not byte data exception"},
    {2000, u"encryption scheme not supported exception"},
    {3000, u"jbig 2 plugin not loaded exception"},
    {4000, u"document analyzer dll required exception"},
    {20000, u"wia generic error exception"},
};

}  // namespace

// Returns the table's text for a known code, a generated text with the code in hex for an unknown
// one, and an empty string for success. It never throws for a code it does not know, so it can be
// used while an error is being reported.
std::u16string TvxImaging::GetGdPictureErrorMessage(uint32_t Code) {
  if (Code == 0) return {};
  // Finds the first row whose code is not below Code, which is either the row wanted or the next
  // higher one. For 504 it stops at the row 504; for 26, which has no row, it stops at 30. The
  // comparison takes the row first and the plain code second, the order in which lower_bound
  // passes them.
  const auto found = std::lower_bound(std::begin(kStatusTexts), std::end(kStatusTexts), Code,
                                      [](const StatusText& entry, uint32_t code) { return entry.code < code; });
  // The end has to be ruled out before the row is read: a code above the last one, such as 30000,
  // gives the end iterator. The second test rejects the next higher row found for a gap, so 26 is
  // not reported with the text of 30.
  if (found != std::end(kStatusTexts) && found->code == Code) return found->text;
  // The longest result is 21 characters up to the bracket, ten digits, the closing bracket and the
  // terminating zero, 33 in all, so nothing is cut off.
  char text[40];
  // Ten upper-case hex digits with leading zeros: code 26 gives "GdPicture exception
  // (000000001A)". A 32-bit code needs at most eight digits, so the width is the same for every
  // code.
  std::snprintf(text, sizeof text, "GdPicture exception (%010X)", Code);
  // The formatted text is plain ASCII and therefore valid UTF-8 for the conversion.
  return vx::utf8_to_utf16(text);
}

// Turns a status into a bool or an exception, at the caller's choice. With RaiseExceptions true it
// returns only on success, which is why the page converters ignore its result; with false the
// caller has to look at it.
bool TvxImaging::CheckGdPictureResult(uint32_t Code, bool RaiseExceptions) {
  if (Code == 0) return true;
  // The message is the table's text alone, so 504 raises "pdf cannot open file exception" without
  // the number; only codes that have no row show their value.
  if (RaiseExceptions) throw Exception(GetGdPictureErrorMessage(Code));
  // Reached only for a failure the caller chose to handle itself. The code is not kept here, so a
  // caller that needs the text must hold on to it.
  return false;
}
