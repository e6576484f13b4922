// The class library's floating-point rounding mode of the calling thread
// (its Math unit's GetRoundMode / SetRoundMode), on fegetround/fesetround.
// Each thread has its own mode; these touch only the calling thread's.
#pragma once

enum TFPURoundingMode { rmNearest, rmDown, rmUp, rmTruncate };

TFPURoundingMode GetRoundMode();
// Sets the calling thread's mode and returns the one it replaced.
TFPURoundingMode SetRoundMode(TFPURoundingMode RoundMode);
