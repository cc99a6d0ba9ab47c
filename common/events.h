// The engine's events: what an export call does, step by step, and why it stops, handed over as
// compact records (a kind and its few fields) while it happens. Formatting is the sinks' job.
// Two sinks receive every record: the install log (common/install_log.h), when ARDENTIX_LOG names
// a file, and the one sink a program that hosts the engine may register (SetSink: the command
// builds its trace and reasons from it). With neither, a record costs a call and one test, and
// nothing is written.
//
// Each kind has a shape: the install log's line for it, with a directive where a field goes, in
// the order of the record's fields. A directive reads one field:
//   %t  a text, written in double quotes with the log's escapes, or null
//   %w  a text written as it is (a bare word: a root key, a call's name)
//   %r  a text, a script rule's number: "L004", then reason="TITLE" when the rule has a title
//   %n  a number, in decimal
//   %x  a number, as 0x and eight hex digits
//   %c  a number, one byte, written as a one-byte text in double quotes
// A part in [ ] is written only when its one field, a text, is neither null nor empty.
#pragma once

#include <type_traits>

namespace events {

enum class Kind : unsigned char {
  // An export's call, with its arguments and the system code page its texts are in; its result.
  kCallScript,       // DoReg, UndoReg
  kCallFolder,       // RegisterFolvan, UnregisterFolvan
  kCallCode,         // GetFolder
  kCallSource,       // InstallOfficeSupport
  kCall,             // CheckApplicationsActive, Internal015, Internal010
  kCallRecordPath,   // Internal012
  kCallFontList,     // Internal007
  kFolder,           // the folder an export hands back
  kReturn,
  // The text a context macro ($0, $4) stands for, the first time a call uses it.
  kContext,
  // Scripts and font lists: each entry as read, what it writes or deletes, each registry call.
  kNote,
  kSection,          // a section whose entries cannot be read (a failure follows)
  kEntryNamed,       // an entry before its text is read
  kEntry,
  kEntryPassedOver,  // in a section that names no root key
  kText,             // an UNINSTALL entry's text, when it cannot be expanded
  kWrite,
  kWriteDefault,
  kWriteDword,
  kDeleteTree,
  kDeleteValue,
  kRegCall,
  kRegCallKey,
  // Why a call stops: a script rule in lint's words, a registry call's status, or in its own words.
  kFail,
  kFailText,
  kFailCall,
  kFailSubkey,
  kFailSection,
  // Office support: each step and its outcome.
  kOfficeStep,
  kOfficeResult,
  kOfficeDeleteValue,
  kOfficeProbeAddIn,
  kOfficeWriteValue,
  kOfficeProbe,
  kOfficeCopy,
  kOfficeAppAbsent,
  kOfficeAppRunning,
  kOfficeRemove,
  kOfficeInstall,
  kOfficeDefaultSource,
  kOfficeCreateStartupFolder,
  kOfficeDelete,
  kOfficeMarkerFailed,
  kOfficeMarker,
  // Fonts.
  kFontResource,
  kFontLoad,
  kFontListed,
  // Setup: the running-application check and the install-path records.
  kSetupRunning,
  kSetupNoneRunning,
  kSetupBroadcast,
  kSetupOwner,
  kSetupBox,
  kSetupNoRecord,
  kSetupRecord,
  kSetupWrite,
};

// The shape of each kind, in the order of Kind.
inline constexpr const char* kShapes[] = {
    "call %w script=%t context=%w flag=%n acp=%n",
    "call %w folder=%t acp=%n",
    "call %w code=%c acp=%n",
    "call %w source=%t acp=%n",
    "call %w acp=%n",
    "call %w folder=%t path=%t acp=%n",
    "call %w list=%t substitutes_only=%n acp=%n",
    "folder path=%t",
    "return %w result=%n",
    "context %w text=%t",
    "note why=%t",
    "section section=%t",
    "entry section=%t name=%t",
    "entry section=%t name=%t text=%t",
    "entry section=%t name=%t text=%t passed=over",
    "text text=%t",
    "write root=%w key=%t name=%t type=REG_SZ data=%t",
    "write root=%w key=%t name=@ type=REG_SZ data=%t",
    "write root=%w key=%t name=%t type=REG_DWORD data=%x",
    "delete-tree text=%t root=%w key=%t",
    "delete-value text=%t root=%w key=%t name=%t",
    "reg %w status=%n",
    "reg %w key=%t status=%n",
    "fail[ rule=%r] why=%t",
    "fail rule=%r in=%t why=%t[ macro=%t]",
    "fail call=%w status=%n why=%t",
    "fail subkey=%t why=%t",
    "fail section=%t why=%t",
    "office %w mode=%n result=%n why=%t",
    "office %w result=%n why=%t",
    "office delete-value name=%t status=%n",
    "office probe-add-in name=%t present=%n",
    "office write-value name=%t data=%t status=%n",
    "office probe path=%t present=%n",
    "office copy from=%t to=%t ok=%n",
    "office app name=%t installed=no",
    "office app name=%t running=yes why=%t",
    "office remove name=%t result=%n",
    "office install name=%t result=%n",
    "office default-source folder=%t",
    "office create-startup-folder path=%t ok=%n",
    "office delete path=%t ok=%n",
    "office marker key=%t status=%n why=%t",
    "office marker name=%t status=%n",
    "font make-resource path=%t font=%t ok=%n",
    "font load path=%t fonts=%n",
    "font win.ini section=%t key=%t value=%t",
    "setup running class=%t",
    "setup running class=none",
    "setup broadcast message=%t posted=%n",
    "setup owner class=%t found=%n",
    "setup box text=%t answer=%n button=%w",
    "setup record why=%t",
    "setup record path=%t value=%t",
    "setup write file=%t ok=%n",
};
inline constexpr int kKindCount = static_cast<int>(sizeof kShapes / sizeof kShapes[0]);
static_assert(kKindCount == static_cast<int>(Kind::kSetupWrite) + 1, "a shape for every kind");

// The shape of `kind`: kShapes' entry, from one place in the program.
const char* ShapeOf(Kind kind);

// Whether a directive's field is a text (else a number).
constexpr bool IsTextDirective(char directive) {
  return directive == 't' || directive == 'w' || directive == 'r';
}

// The number of fields of a shape.
constexpr int FieldCount(const char* shape) {
  int count = 0;
  for (; *shape != '\0'; ++shape) count += *shape == '%' ? 1 : 0;
  return count;
}

constexpr int MostFields() {
  int most = 0;
  for (const char* shape : kShapes) most = FieldCount(shape) > most ? FieldCount(shape) : most;
  return most;
}
inline constexpr int kMaxFields = MostFields();

// One field: a text (which may be null) or a number, as its directive says.
union Field {
  const char* text;
  long number;
};

// One event: fields[i] is the field of the shape's i-th directive (a text for %t, %w and %r, else
// a number); installlog::Format gives the log's line for it. Its texts belong to the engine and
// are valid only while a sink handles the record.
struct Record {
  Kind kind;
  int count;  // fields in use, FieldCount of the kind's shape
  Field fields[kMaxFields];
};

// The sink a host registers: called with each record as it happens, with the context given.
using Sink = void (*)(const Record& record, void* context);

// The one registration point: `sink` receives every record from now on (null: none does). One
// sink at a time; a new one replaces the last. Not for the library itself: nothing in the DLL
// registers one.
void SetSink(Sink sink, void* context);

// True while any sink would receive a record: cheap, for work done only to record something.
bool On();

// The events of one export call: the install log is opened when the call is entered (when
// ARDENTIX_LOG names a file) and closed when it returns, and the context macros are noted afresh.
// A session inside another adds nothing.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

// Records the text a context macro ("$0" or "$4") stands for, once per session.
void NoteContext(char macro, const char* text);

// Hands a record to the sinks: `kind`, then its fields as const char* and long. Called through
// Emit, which checks them against the kind's shape.
void EmitFields(int kind, ...);

namespace detail {

template <typename T>
constexpr bool kIsText = std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                         std::is_same_v<T, decltype(nullptr)>;

template <typename... Fields>
constexpr bool FieldsFit(const char* shape) {
  constexpr bool texts[] = {kIsText<Fields>..., false};
  int index = 0;
  for (; *shape != '\0'; ++shape) {
    if (*shape != '%') continue;
    if (IsTextDirective(shape[1]) != texts[index]) return false;
    ++index;
  }
  return true;
}

template <typename T>
inline auto Pass(T field) {
  if constexpr (kIsText<T>) {
    return static_cast<const char*>(field);
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a field is a text or a number");
    return static_cast<long>(field);
  }
}

}  // namespace detail

// Records an event of kind `kKind` with `fields`: as many as its shape has directives, each a
// text (const char*) where the directive reads one, else an integer.
template <Kind kKind, typename... Fields>
inline void Emit(Fields... fields) {
  constexpr const char* shape = kShapes[static_cast<int>(kKind)];
  static_assert(FieldCount(shape) == sizeof...(Fields), "the kind's shape has another count");
  static_assert(detail::FieldsFit<Fields...>(shape), "a text where a number goes, or the reverse");
  EmitFields(static_cast<int>(kKind), detail::Pass(fields)...);
}

}  // namespace events
