// An extraction project in memory.
#include "dreva/dreva_project.h"

// The settings object exists from here on, which lets Assign dereference it on both sides without
// a null check.
TvxDrevaProject::TvxDrevaProject() : FPageCompilerSettings(std::make_unique<TvxPageCompilerSettings>()) {}

TvxDrevaProject::~TvxDrevaProject() = default;

void TvxDrevaProject::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TvxDrevaProject*>(Source);
  // A null Source also ends up here, because dynamic_cast of null yields null.
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this) return;
  // Copied member by member, so a field added to the class must be added here too, or the target
  // silently keeps its old value.
  FName = source->FName;
  FId = source->FId;
  FActive = source->FActive;
  FDescription = source->FDescription;
  FNotes = source->FNotes;
  FReadOnly = source->FReadOnly;
  FClassifyActive = source->FClassifyActive;
  FOptimizeImages = source->FOptimizeImages;
  FAutoRotateImages = source->FAutoRotateImages;
  FHeaderFieldScheme = source->FHeaderFieldScheme;
  FLanguageDetection = source->FLanguageDetection;
  FLanguageDefault = source->FLanguageDefault;
  FCalendarWeekDayDelta = source->FCalendarWeekDayDelta;
  Scripting = source->Scripting;
  ExportSettings = source->ExportSettings;
  ExternalProcessor = source->ExternalProcessor;
  Recognition = source->Recognition;
  Validation = source->Validation;
  FieldOutput = source->FieldOutput;
  Barcode = source->Barcode;
  VirtualSplitting = source->VirtualSplitting;
  Template = source->Template;
  Training = source->Training;
  PDF = source->PDF;
  Table = source->Table;
  Forms = source->Forms;
  // Assigns into the existing object instead of replacing it, so pointers handed out by
  // PageCompilerSettings() stay valid.
  FPageCompilerSettings->Assign(source->FPageCompilerSettings.get());
}
