// The program's DDE service: one service and topic, execute commands and poke items by name,
// and one advise loop that delivers the announce text.
#pragma once

#include <windows.h>
#include <ddeml.h>

#include <boost/function.hpp>

#include <map>
#include <set>
#include <string>

namespace pelbrin {

class DdeServer {
 public:
  using Execute = boost::function<bool()>;
  using Poke = boost::function<bool(const std::string&)>;
  using Request = boost::function<std::string()>;

  // The service and topic name.
  static const char kName[];
  // The advise item whose data is the announce text.
  static const char kAdviseItem[];

  DdeServer();
  ~DdeServer();
  DdeServer(const DdeServer&) = delete;
  DdeServer& operator=(const DdeServer&) = delete;

  // Initialises DDEML and registers the service; false when any step fails.
  bool initialize();
  // Unregisters and ends DDEML (nothing when not initialised).
  void shutdown();

  void addExecute(const std::string& command, Execute handler) { executes_[command] = std::move(handler); }
  void addPoke(const std::string& item, Poke handler) { pokes_[item] = std::move(handler); }
  void removePoke(const std::string& item) { pokes_.erase(item); }

  // Stores the text and posts an advise for "MacroSetting" (errors are ignored).
  void announce(const std::string& text);
  const std::string& announceText() const { return announce_; }

  bool connected() const { return !conversations_.empty(); }
  bool advising() const { return adviseConversation_ != nullptr; }

  // The server the DDEML callback talks to (one per process).
  static DdeServer* current() { return current_; }

 private:
  static HDDEDATA CALLBACK callback(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                    ULONG_PTR, ULONG_PTR);
  HDDEDATA handle(UINT type, HCONV conversation, HSZ hsz1, HSZ hsz2, HDDEDATA data);
  bool isOurs(HSZ topic, HSZ service) const;
  std::string query(HSZ hsz) const;
  static std::string dataText(HDDEDATA data);

  static DdeServer* current_;
  DWORD instance_ = 0;
  HSZ service_ = nullptr;
  HSZ topic_ = nullptr;
  std::string announce_;
  std::map<std::string, Execute> executes_;
  std::map<std::string, Poke> pokes_;
  std::map<std::string, Request> requests_;  // no request item is served
  std::set<HCONV> conversations_;
  HCONV adviseConversation_ = nullptr;
};

}  // namespace pelbrin
