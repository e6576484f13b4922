// The loading of one Dreva project from the configuration store, in parts:
// the project values with their lists (dreva_tools_storage_values.cpp), the
// forms with parent inheritance (dreva_tools_storage_forms.cpp) and the
// fields with resources and field schemes (dreva_tools_storage_fields.cpp).
// Internal to the project storage of TvxDrevaTools. Every failure raises
// Exception with the text the load reports. One load at a time per object.
#pragma once

#include <string>
#include <vector>

#include "config/config_store_records.h"
#include "dreva/dreva_form_records.h"
#include "foundation/records_basic.h"

class TvxConfigManager;
class TvxDrevaProject;
class TvxDrevaTools;
struct TvxDrevaField;

namespace vx {

// The node of the project Name: the projects node, "/", Name and "/".
std::u16string dreva_project_node(const std::u16string& Name);

// Reads every value (all data types) of Key into Properties; the store's
// own exception and a false result both raise Exception(FailureText).
void read_dreva_node_values(TvxConfigManager& Store, const std::u16string& Key, TProperties& Properties, bool Create,
                            const std::u16string& FailureText);
// The child nodes of Key (created when missing), or Exception(FailureText).
void read_dreva_child_nodes(TvxConfigManager& Store, const std::u16string& Key, TConfigNodes& Nodes,
                            const std::u16string& FailureText);

class DrevaProjectLoader {
 public:
  // ProjectNode is P (ends with "/"); DesignMode keeps resource references
  // in key words.
  DrevaProjectLoader(TvxDrevaTools& Tools, TvxConfigManager& Store, TvxDrevaProject& Project,
                     std::u16string ProjectNode, bool DesignMode);

  // Steps of LoadProject: the project values and the recognition
  // processors, character mappings, mapping scheme and subject fields
  // (Properties: the values of P).
  void load_values(TProperties& Properties);
  // The table fields of the project's table scheme, their header entries
  // and page-compiler columns.
  void load_table_fields();
  // Every form below P + "Forms".
  void load_forms();
  // The template node (LoadTemplate) and the script resources.
  void load_template();
  void load_resources();

 private:
  // The form loader: FormNode (ends with "/") into Form, named FormName.
  // Chain: the names followed so far for this form (a name coming back ends
  // the load with "circular parent form definition (A > B > A)").
  void load_form(const std::u16string& FormNode, const std::u16string& FormName, TvxDrevaFormDefinition& Form,
                 bool Inherited, std::vector<std::u16string>& Chain);
  // The field loader: the values of the field node NodeName into Field.
  void load_field(TProperties& Values, const std::u16string& NodeName, TvxDrevaField& Field);
  // A key word text with "<Resource>name</Resource>": the value of that
  // resource (empty when missing); other texts as they are.
  std::u16string resolve_resource(const std::u16string& Text);
  void load_field_scheme(TvxDrevaField& Field);
  // The names of a stored list separated by "," (empty ones included; an
  // empty text gives none).
  TStringArray names_of(const std::u16string& Text);

  TvxDrevaTools& tools_;
  TvxConfigManager& store_;
  TvxDrevaProject& project_;
  std::u16string project_node_;
  bool design_mode_;
};

}  // namespace vx
