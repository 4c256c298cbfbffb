// Settings an open takes beyond DAO's arguments.
#ifndef OPENDB_JET_OPEN_SETTINGS_H_
#define OPENDB_JET_OPEN_SETTINGS_H_

namespace jet {

// Which linked tables an open follows. kStored tries the path the link
// stores, then the file of that name beside the database; kBeside only the
// file beside the database; kNone follows no link (files from strangers).
enum class LinkPolicy { kStored, kBeside, kNone };

// Settings an open takes beyond DAO's arguments.
struct OpenSettings {
  // Code page for Jet 3 text; 0 means the one the file states.
  int code_page = 0;
  LinkPolicy links = LinkPolicy::kStored;
};

}  // namespace jet

#endif  // OPENDB_JET_OPEN_SETTINGS_H_
