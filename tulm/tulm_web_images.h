// The rendering step of the TULM page images: a process-wide function that
// turns a blob's file into JPEG page images Target + "_" + five-digit page
// number + ".jpg" from page 00000, creating Target's folder, listing the
// files it wrote in Files and resizing to Dpi at JPEG quality Quality. It
// returns false for a missing file or a kind it cannot render and raises
// when the toolkit fails on the file (a damaged PDF). Tests put a function
// of their own in place (a slow render, a raising one) with
// tulm_web_image_renderer_setting(). Safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/process_setting.h"

namespace vx {

using TulmWebImageRenderer = std::function<bool(const std::u16string& Source, const std::u16string& Target,
                                                std::vector<std::u16string>& Files, int32_t Quality, int32_t Dpi)>;

// The renderer the TULM managers use; render_tulm_web_images unless set.
ProcessSetting<TulmWebImageRenderer>& tulm_web_image_renderer_setting();

// The default: TvxImaging::GenerateWebImages of Source into Target's folder
// under Target's name, with no list of text extensions.
bool render_tulm_web_images(const std::u16string& Source, const std::u16string& Target,
                            std::vector<std::u16string>& Files, int32_t Quality, int32_t Dpi);

}  // namespace vx
