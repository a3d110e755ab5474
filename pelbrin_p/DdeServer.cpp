/*
 * Runs the program's DDE service over DDEML, with one name registered as both service and topic.
 * The static callback reaches the one server through current_ and hands each transaction to
 * handle. A conversation is admitted on connect-confirm and kept in a set, and any later
 * transaction from a conversation outside that set is refused. At most one conversation holds the
 * advise loop; announce stores text and posts an advise, and that conversation's advise request is
 * answered with the text. Execute commands, poke items and request items are looked up by name in
 * maps the owner fills.
 */
#include "pelbrin_p/DdeServer.h"

#include <cstring>

namespace pelbrin {

const char DdeServer::kName[] = "pelbrin_ps";
const char DdeServer::kAdviseItem[] = "MacroSetting";
// Each constructor sets this, so the server built last receives callbacks; a destructor clears it
// only while it still points at that object.
DdeServer* DdeServer::current_ = nullptr;

DdeServer::DdeServer() { current_ = this; }

DdeServer::~DdeServer() {
  // DDEML is ended first, so a callback after this finds instance_ zero and is refused even before
  // current_ is cleared.
  shutdown();
  if (current_ == this) current_ = nullptr;
}

bool DdeServer::initialize() {
  // A second call while an instance exists does nothing and reports success.
  if (instance_) return true;
  if (DdeInitializeA(&instance_, &DdeServer::callback, 0, 0) != DMLERR_NO_ERROR) {
    // Reset so that shutdown and a later initialize see an uninitialised server.
    instance_ = 0;
    return false;
  }
  // The same name serves as service and topic; isOurs matches the service by handle and the topic
  // by its text.
  service_ = DdeCreateStringHandleA(instance_, kName, CP_WINANSI);
  topic_ = DdeCreateStringHandleA(instance_, kName, CP_WINANSI);
  // Success needs both handles and the name registration; otherwise everything made so far is
  // released and instance_ is zero again, so initialize can be tried once more.
  if (service_ && topic_ &&
      DdeNameService(instance_, service_, nullptr, DNS_REGISTER))
    return true;
  if (service_) DdeFreeStringHandle(instance_, service_);
  if (topic_) DdeFreeStringHandle(instance_, topic_);
  service_ = topic_ = nullptr;
  DdeUninitialize(instance_);
  instance_ = 0;
  return false;
}

void DdeServer::shutdown() {
  if (!instance_) return;
  // The name is unregistered before the handles it was registered with are freed and the instance
  // ends.
  DdeNameService(instance_, service_, nullptr, DNS_UNREGISTER);
  DdeFreeStringHandle(instance_, topic_);
  DdeFreeStringHandle(instance_, service_);
  DdeUninitialize(instance_);
  instance_ = 0;
  service_ = topic_ = nullptr;
  // Conversation and advise state goes with the instance, so after a later initialize no client
  // counts as connected or advising.
  conversations_.clear();
  adviseConversation_ = nullptr;
}

void DdeServer::announce(const std::string& text) {
  // The text is kept even with no instance, so announceText and a later advise request still
  // return it.
  announce_ = text;
  if (!instance_) return;
  HSZ item = DdeCreateStringHandleA(instance_, kAdviseItem, CP_WINANSI);
  if (!item) return;
  // DdePostAdvise makes DDEML send an advise request for the item, and handle answers it with
  // announce_; the temporary item handle is freed right after.
  DdePostAdvise(instance_, topic_, item);
  DdeFreeStringHandle(instance_, item);
}

std::string DdeServer::query(HSZ hsz) const {
  // 513 bytes with 512 offered to DdeQueryStringA leave room for the terminator.
  char buffer[513] = {};
  const DWORD n = DdeQueryStringA(instance_, hsz, buffer, 512, CP_WINANSI);
  // The length is clamped to 512, so a longer name is cut short and a zero result gives the empty
  // string.
  return std::string(buffer, n < 512 ? n : 512);
}

std::string DdeServer::dataText(HDDEDATA data) {
  // A null handle, or data that cannot be accessed, gives the empty string.
  if (!data) return {};
  DWORD size = 0;
  const BYTE* bytes = DdeAccessData(data, &size);
  if (!bytes) return {};
  const char* text = reinterpret_cast<const char*>(bytes);
  // Text stops at the first NUL or at the data size, whichever comes first; it is copied before
  // the data is released.
  std::string result(text, strnlen(text, size));
  DdeUnaccessData(data);
  return result;
}

bool DdeServer::isOurs(HSZ topic, HSZ service) const {
  // A null service, as in a connect that names no service, is refused.
  return service && DdeCmpStringHandles(service, service_) == 0 && query(topic) == kName;
}

HDDEDATA CALLBACK DdeServer::callback(UINT type, UINT, HCONV conversation, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                      ULONG_PTR, ULONG_PTR) {
  // Callbacks arriving with no server, or after shutdown, are refused.
  DdeServer* self = current_;
  if (!self || !self->instance_) return nullptr;
  try {
    return self->handle(type, conversation, hsz1, hsz2, data);
  } catch (...) {
    return nullptr;  // nothing may unwind into DDEML
  }
}

HDDEDATA DdeServer::handle(UINT type, HCONV conversation, HSZ hsz1, HSZ hsz2, HDDEDATA data) {
  // Connect and advise transactions read TRUE as acceptance.
  const auto yes = reinterpret_cast<HDDEDATA>(TRUE);
  switch (type) {
    // Only the two connect transactions are checked by name; every other transaction is checked by
    // conversation below.
    case XTYP_CONNECT: return isOurs(hsz1, hsz2) ? yes : nullptr;
    case XTYP_CONNECT_CONFIRM:
      if (!isOurs(hsz1, hsz2)) return nullptr;
      conversations_.insert(conversation);
      return yes;
    default: break;
  }
  // A conversation not confirmed here gets null before any handler runs.
  if (!conversations_.count(conversation)) return nullptr;
  switch (type) {
    case XTYP_DISCONNECT:
      conversations_.erase(conversation);
      // Another client's loop goes on; only the one of this conversation ends.
      if (adviseConversation_ == conversation) adviseConversation_ = nullptr;
      return yes;
    case XTYP_ADVSTART:
      // Only one advise loop at a time: a second client asking while one is active is refused.
      if (adviseConversation_) return nullptr;
      adviseConversation_ = conversation;
      return yes;
    case XTYP_ADVSTOP:
      if (adviseConversation_ != conversation) return nullptr;
      adviseConversation_ = nullptr;
      return yes;
    case XTYP_ADVREQ:
      if (adviseConversation_ != conversation) return nullptr;
      // The size counts the terminator, so the client gets NUL-ended CF_TEXT data.
      return DdeCreateDataHandle(instance_, reinterpret_cast<BYTE*>(const_cast<char*>(announce_.c_str())),
                                 static_cast<DWORD>(announce_.size() + 1), 0, hsz2, CF_TEXT, 0);
    case XTYP_EXECUTE: {
      // The whole execute string is the command name; an unknown one is answered
      // DDE_FNOTPROCESSED.
      const auto found = executes_.find(dataText(data));
      if (found == executes_.end()) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
      // A copy: the handler may end the dialog that registered it.
      const Execute handler = found->second;
      return reinterpret_cast<HDDEDATA>(handler() ? DDE_FACK : DDE_FNOTPROCESSED);
    }
    case XTYP_POKE: {
      // The item name picks the handler, which gets the data text; an unknown item, or a handler
      // returning false, is answered with null.
      const auto found = pokes_.find(query(hsz2));
      if (found == pokes_.end()) return nullptr;
      const Poke handler = found->second;
      return handler(dataText(data)) ? reinterpret_cast<HDDEDATA>(DDE_FACK) : nullptr;
    }
    case XTYP_REQUEST: {
      const auto found = requests_.find(query(hsz2));
      if (found == requests_.end()) return nullptr;
      // The handler's text is sent as CF_TEXT with its terminator.
      const std::string text = found->second();
      return DdeCreateDataHandle(instance_, reinterpret_cast<BYTE*>(const_cast<char*>(text.c_str())),
                                 static_cast<DWORD>(text.size() + 1), 0, hsz2, CF_TEXT, 0);
    }
    default: return nullptr;
  }
}

}  // namespace pelbrin
