// The records of the community-network client (community_client.h): the
// profile of a user, the origin of a post, one search result and one item
// of a post. Plain values; safe on any thread that has one to itself.
#pragma once

#include <string>
#include <vector>

#include "foundation/enum_names.h"
#include "foundation/records_basic.h"
#include "platform/datetime/date_time.h"

// A user of the network. The avatars are the pictures as the service
// delivers them.
struct TvxQLTProfile {
  TIdType Id;
  std::u16string Username;
  std::u16string Password;
  bool LoggedIn = false;
  bool Trusted = false;
  bool Certified = false;
  bool Author = false;
  bool Admin = false;
  std::u16string eMail;
  std::u16string Forename;
  std::u16string Surname;
  std::u16string Company;
  std::u16string Website;
  std::u16string Phone;
  std::u16string Country;
  std::u16string City;
  std::u16string Language;
  std::u16string About;
  std::string Avatar100;
  std::string Avatar40;
};

// Where a post comes from: its origin code "U", "F" or "E".
#define VX_MEMBERS_TvxPostOrigin(X) X(vxPO_Unknown) X(vxPO_User) X(vxPO_Forum) X(vxPO_ZEFT)
VX_ENUM(TvxPostOrigin, VX_MEMBERS_TvxPostOrigin)

struct TvxSearchResult {
  TIdType ItemId;
  TIdType ParentId;
  std::u16string Subject;
  std::u16string Language;
  TvxPostOrigin Origin = vxPO_Unknown;
};
using TvxSearchResults = std::vector<TvxSearchResult>;

struct TvxPostItem {
  TIdType ItemId;
  TIdType ParentId;
  std::string ExtId;
  std::u16string User;
  TIdType UserId;
  TDateTime Creation = 0;
  std::u16string Subject;
  std::u16string Tag;
  std::u16string Text;
  std::u16string SearchTags;
  std::u16string Language;
  TvxPostOrigin Origin = vxPO_Unknown;
  bool Locked = false;
};
using TvxPostItems = std::vector<TvxPostItem>;
