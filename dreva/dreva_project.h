// TvxDrevaProject: one extraction project in memory: its name, id and
// switches, its page-compiler settings (owned), its forms and its settings
// records. Projects live in the configuration store; the project storage
// loads and saves them. Assign copies a whole project; the records are
// values, so the copy's forms are independent of the source's. One thread
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dreva/dreva_enums.h"
#include "dreva/dreva_form_records.h"
#include "dreva/dreva_project_records.h"
#include "dreva/page_compiler_settings.h"
#include "foundation/records_basic.h"
#include "platform/classes/persistent.h"

class TvxDrevaProject : public TPersistent {
 public:
  // Every field empty, zero or false; the page-compiler settings created.
  TvxDrevaProject();
  ~TvxDrevaProject() override;
  TvxDrevaProject(const TvxDrevaProject&) = delete;
  TvxDrevaProject& operator=(const TvxDrevaProject&) = delete;

  // From another project: copies every field and record (the forms as a new
  // array), then assigns the source's page-compiler settings to its own.
  // From any other class: EConvertError "Cannot assign a ... to a ...".
  void Assign(const TPersistent* Source) override;

  // Saving writes to the project node of this name.
  const std::u16string& Name() const { return FName; }
  void SetName(const std::u16string& Value) { FName = Value; }
  const TIdType& Id() const { return FId; }
  void SetId(const TIdType& Value) { FId = Value; }
  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }
  const std::u16string& Description() const { return FDescription; }
  void SetDescription(const std::u16string& Value) { FDescription = Value; }
  const std::u16string& Notes() const { return FNotes; }
  void SetNotes(const std::u16string& Value) { FNotes = Value; }
  // A read-only project is never saved.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool ClassifyActive() const { return FClassifyActive; }
  void SetClassifyActive(bool Value) { FClassifyActive = Value; }
  bool OptimizeImages() const { return FOptimizeImages; }
  void SetOptimizeImages(bool Value) { FOptimizeImages = Value; }
  bool AutoRotateImages() const { return FAutoRotateImages; }
  void SetAutoRotateImages(bool Value) { FAutoRotateImages = Value; }
  // The field scheme that header fields refer to.
  const std::u16string& HeaderFieldScheme() const { return FHeaderFieldScheme; }
  void SetHeaderFieldScheme(const std::u16string& Value) { FHeaderFieldScheme = Value; }
  TvxPageCompilerSettings* PageCompilerSettings() const { return FPageCompilerSettings.get(); }
  bool LanguageDetection() const { return FLanguageDetection; }
  void SetLanguageDetection(bool Value) { FLanguageDetection = Value; }
  const std::u16string& LanguageDefault() const { return FLanguageDefault; }
  void SetLanguageDefault(const std::u16string& Value) { FLanguageDefault = Value; }
  int32_t CalendarWeekDayDelta() const { return FCalendarWeekDayDelta; }
  void SetCalendarWeekDayDelta(int32_t Value) { FCalendarWeekDayDelta = Value; }

 private:
  std::u16string FName;
  TIdType FId;
  bool FActive = false;
  std::u16string FDescription;
  std::u16string FNotes;
  bool FReadOnly = false;
  bool FClassifyActive = false;
  bool FOptimizeImages = false;
  bool FAutoRotateImages = false;
  std::u16string FHeaderFieldScheme;
  std::unique_ptr<TvxPageCompilerSettings> FPageCompilerSettings;
  bool FLanguageDetection = false;
  std::u16string FLanguageDefault;
  int32_t FCalendarWeekDayDelta = 0;

 public:
  TvxDrevaFormDefinitions Forms;
  TvxScripting Scripting;
  TvxExportSettings ExportSettings;
  TvxExternalProcessor ExternalProcessor;
  TvxRecognitionSettings Recognition;
  TvxValidation Validation;
  TvxDrevaFldOutputOptions FieldOutput{};  // which fields the project outputs
  TvxBarcodeSettings Barcode;
  TvxVirtualSplitting VirtualSplitting;
  TvxDrevaTemplate Template;
  TvxDrevaTraining Training;
  TvxPDFSettings PDF;
  TvxTable Table;
};
