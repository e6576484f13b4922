/*
 * Decides whether a ship-to party holds any data: inherited address fields count too, and blanks
 * alone count as empty.
 */
#include "einvoice/model_parties.h"

#include "platform/text/trim.h"

bool TvxEINVOICEShippingAddress::filled() const {
  for (const std::u16string* text : {&globalID, &schemeID, &id, &name, &departmentName, &contactPerson,
                                     &postcode, &lineOne, &lineTwo, &city, &countryId}) {
    if (!vx::trim_view(*text).empty()) return true;
  }
  return false;
}
