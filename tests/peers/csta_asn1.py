"""pyasn1 schemas of the CSTA Phase II types, ROSE and ACSE APDUs as the console writes and
reads them, written from their tag tables, and a converter from decoded values to plain Python
values (dict for SEQUENCE, {alternative: value} for CHOICE, list for SEQUENCE OF)."""

from pyasn1.type import base, char, namedtype, tag, univ, useful

import asn1_peer


def _tag(cls, number, constructed):
    fmt = tag.tagFormatConstructed if constructed else tag.tagFormatSimple
    return tag.Tag(cls, fmt, number)


def ctx(number, constructed=False):
    return _tag(tag.tagClassContext, number, constructed)


def app(number, constructed=False):
    return _tag(tag.tagClassApplication, number, constructed)


def implicit(t, number, constructed=False, cls=tag.tagClassContext):
    return t.subtype(implicitTag=_tag(cls, number, constructed))


def explicit(t, number, cls=tag.tagClassContext):
    return t.subtype(explicitTag=_tag(cls, number, True))


def opt(name, t):
    return namedtype.OptionalNamedType(name, t)


def req(name, t):
    return namedtype.NamedType(name, t)


def seq(*fields):
    class S(univ.Sequence):
        componentType = namedtype.NamedTypes(*fields)
    return S()


def choice(*fields):
    class C(univ.Choice):
        componentType = namedtype.NamedTypes(*fields)
    return C()


def seq_of(item):
    class L(univ.SequenceOf):
        componentType = item
    return L()


# ---- device and connection identifiers
DeviceID = choice(req("dialingNumber", implicit(char.IA5String(), 0)),
                  req("deviceNumber", implicit(univ.Integer(), 1)))


def extended_device(number):
    return explicit(choice(req("deviceIdentifier", DeviceID),
                           req("notKnown", implicit(univ.Null(), 7)),
                           req("notRequired", implicit(univ.Null(), 8))),
                    number, tag.tagClassApplication)


CallingDeviceID = extended_device(1)
CalledDeviceID = extended_device(2)
SubjectDeviceID = extended_device(3)
RedirectionDeviceID = extended_device(4)

ConnectionIDContents = seq(
    opt("call", implicit(univ.OctetString(), 2)),
    opt("device", choice(req("staticID", DeviceID),
                         req("dynamicID", implicit(univ.OctetString(), 3)))))
ConnectionID = ConnectionIDContents.subtype(implicitTag=app(11, True))

MediaClass = univ.BitString()
MediaCallCharacteristics = seq(req("mediaClass", MediaClass),
                               opt("mediaStreamID", univ.OctetString()))
EventCause = univ.Enumerated()
DeviceType = univ.Enumerated()
ForwardingType = univ.Enumerated()
LocalConnectionState = implicit(univ.Enumerated(), 14, cls=tag.tagClassApplication)
ForwardParameter = seq(req("forwardingType", ForwardingType), opt("forwardDN", char.IA5String()))
MonitorCrossRefID = implicit(univ.OctetString(), 21, cls=tag.tagClassApplication)
# Elements in the order the server writes them ([5] before [4]).
MonitorFilter = seq(opt("call", implicit(univ.BitString(), 0)),
                    opt("feature", implicit(univ.BitString(), 1)),
                    opt("agent", implicit(univ.BitString(), 2)),
                    opt("maintenance", implicit(univ.BitString(), 3)),
                    opt("voiceUnit", implicit(univ.BitString(), 5)),
                    opt("private", implicit(univ.Boolean(), 4)))

# ---- private data and common arguments
PrivateDeviceEntry = seq(req("deviceType", univ.Enumerated()), req("name", char.IA5String()),
                         req("flag", univ.Boolean()), req("number", univ.Integer()))
PrivateRequest = choice(req("query", implicit(univ.Null(), 0)),
                        req("escapeValue", implicit(univ.Integer(), 1)))
PrivateAnswer = choice(req("devices", implicit(seq_of(PrivateDeviceEntry), 0, True)))
PrivateChoice = choice(req("request", explicit(PrivateRequest, 0)),
                       req("answer", explicit(PrivateAnswer, 1)))
PrivateData = seq(req("manufacturer", univ.ObjectIdentifier()),
                  req("data", explicit(PrivateChoice, 8)))
SecurityData = seq(opt("timestamp", useful.UTCTime()))
CommonArguments = implicit(seq(opt("security", implicit(SecurityData, 0, True)),
                               opt("privateData", explicit(PrivateData, 1))),
                           30, True, tag.tagClassApplication)


def plain(value):
    """The decoded value as plain Python data."""
    if isinstance(value, univ.Choice):
        name = value.getName()
        return {name: plain(value.getComponent())}
    if isinstance(value, univ.SequenceOf):
        return [plain(v) for v in value]
    if isinstance(value, univ.Sequence):
        out = {}
        for name in value:
            component = value.getComponentByName(name, instantiate=False)
            if component is not univ.noValue and component.isValue:
                out[name] = plain(component)
        return out
    if isinstance(value, univ.Any):
        return "0x" + bytes(value).hex()
    if isinstance(value, univ.Null):
        return None
    if isinstance(value, univ.Boolean):
        return bool(value)
    if isinstance(value, univ.Integer):
        return int(value)
    if isinstance(value, univ.ObjectIdentifier):
        return asn1_peer.oid_text(value)
    if isinstance(value, univ.BitString):
        return asn1_peer.bit_text(value)
    if isinstance(value, (char.IA5String, useful.UTCTime)):
        return str(value)
    if isinstance(value, univ.OctetString):
        octets = bytes(value)
        if all(0x20 <= b < 0x7F for b in octets):
            return octets.decode("ascii")
        return "0x" + octets.hex()
    raise TypeError("no plain form for %r" % type(value))


# ---- ROSE
UniversalFailure = choice(
    req("operational", implicit(univ.Enumerated(), 1)),
    req("stateIncompatibility", implicit(univ.Enumerated(), 2)),
    req("systemResource", implicit(univ.Enumerated(), 3)),
    req("subscribedResource", implicit(univ.Enumerated(), 4)),
    req("performanceManagement", implicit(univ.Enumerated(), 5)),
    req("security", implicit(univ.Enumerated(), 6)),
    req("unspecified", implicit(univ.Null(), 7)))
Invoke = implicit(seq(req("invokeId", univ.Integer()), req("opcode", univ.Integer()),
                      opt("argument", univ.Any())), 1, True)
ReturnResult = implicit(seq(req("invokeId", univ.Integer()),
                            opt("result", seq(req("opcode", univ.Integer()),
                                              opt("result", univ.Any())))), 2, True)
ReturnError = implicit(seq(req("invokeId", univ.Integer()), req("errorValue", univ.Integer()),
                           req("parameter", UniversalFailure)), 3, True)
Reject = implicit(seq(req("invokeId", univ.Integer()),
                      req("problem", choice(req("general", implicit(univ.Integer(), 0)),
                                            req("invoke", implicit(univ.Integer(), 1))))),
                  4, True)

# ---- ACSE
def service_list(*numbers):
    return seq(*[opt("s%d" % n, implicit(univ.BitString(), n)) for n in numbers])


External = implicit(seq(opt("directReference", univ.ObjectIdentifier()),
                        req("encoding", explicit(seq(
                            req("version", univ.BitString()),
                            req("services1", service_list(0, 1, 2, 3, 4, 5, 6)),
                            opt("services2", service_list(0, 1, 2, 3, 4, 5, 6))), 0))),
                    8, True, tag.tagClassUniversal)
Authentication = explicit(choice(req("external", implicit(seq(
    req("encoding", explicit(seq(req("type", univ.Integer()),
                                 req("user", univ.OctetString()),
                                 opt("password", univ.OctetString())), 0))), 2, True))), 12)
AARQ = implicit(seq(opt("protocolVersion", implicit(univ.BitString(), 0)),
                    req("applicationContext", explicit(univ.ObjectIdentifier(), 1)),
                    opt("senderRequirements", implicit(univ.BitString(), 10)),
                    opt("callingAuthentication", Authentication),
                    opt("userInformation", implicit(seq_of(External), 30, True))),
                0, True, tag.tagClassApplication)
# The result and the diagnostic are primitive elements holding whole encoded values.
AARE = implicit(seq(req("protocolVersion", implicit(univ.BitString(), 0)),
                    req("applicationContext", explicit(univ.ObjectIdentifier(), 1)),
                    req("result", implicit(univ.OctetString(), 2)),
                    req("diagnostic", implicit(univ.OctetString(), 3)),
                    req("respondingAuthentication", explicit(choice(req("external", implicit(
                        seq(req("encoding", explicit(seq(req("type", univ.Integer())), 0))),
                        2, True))), 10))),
                1, True, tag.tagClassApplication)
RLRQ = implicit(seq(opt("reason", implicit(univ.Integer(), 0))), 2, True,
                tag.tagClassApplication)
RLRE = implicit(seq(opt("reason", implicit(univ.Integer(), 0))), 3, True,
                tag.tagClassApplication)
ABRT = implicit(seq(req("source", implicit(univ.Integer(), 0))), 4, True,
                tag.tagClassApplication)



# ---- lists and choices of the services
def _both(*names_and_types):
    return seq(*[req(n, t) for n, t in names_and_types])


ConnectionList = seq_of(choice(
    req("new", explicit(ConnectionID, 0)),
    req("endpoint", explicit(DeviceID, 1)),
    req("old", explicit(ConnectionID, 2)),
    req("newAndEndpoint", explicit(_both(("new", ConnectionID), ("endpoint", DeviceID)), 3)),
    req("newAndOld", explicit(_both(("new", ConnectionID), ("old", ConnectionID)), 4)),
    req("endpointAndOld", explicit(_both(("endpoint", DeviceID), ("old", ConnectionID)), 5)),
    req("all", explicit(_both(("new", ConnectionID), ("endpoint", DeviceID),
                              ("old", ConnectionID)), 6))))
QueryDeviceInformation = choice(
    req("b0", implicit(univ.Boolean(), 0)), req("b1", implicit(univ.Boolean(), 1)),
    req("forwarding", implicit(seq_of(ForwardParameter), 2, True)),
    req("deviceInfo", implicit(seq(req("deviceID", DeviceID), req("deviceType", DeviceType),
                                   req("deviceClass", MediaClass)), 4, True)),
    req("n5", implicit(univ.Integer(), 5)),
    req("b6", implicit(univ.Boolean(), 6)), req("b7", implicit(univ.Boolean(), 7)),
    req("b8", implicit(univ.Boolean(), 8)), req("b9", implicit(univ.Boolean(), 9)),
    req("n10", implicit(univ.Integer(), 10)))
CallState = choice(req("compound", implicit(seq_of(LocalConnectionState), 0, True)),
                   req("simple", implicit(univ.Integer(), 1)),
                   req("unknown", implicit(univ.Null(), 2)))
SnapshotDeviceData = implicit(seq_of(seq(req("connection", ConnectionID),
                                         req("callState", CallState),
                                         req("media", MediaCallCharacteristics))),
                              22, True, tag.tagClassApplication)
SnapshotCallData = implicit(seq_of(seq(req("deviceOnCall", SubjectDeviceID),
                                       req("callIdentifier", ConnectionID),
                                       opt("media", MediaCallCharacteristics),
                                       opt("localConnectionState", LocalConnectionState))),
                            23, True, tag.tagClassApplication)
ConnectionPair = choice(
    req("first", implicit(ConnectionIDContents, 0, True)),
    req("second", implicit(ConnectionIDContents, 1, True)),
    req("both", implicit(_both(("first", ConnectionID), ("second", ConnectionID)), 2, True)))
AgentRequest = seq(opt("agentID", implicit(univ.OctetString(), 10)),
                   opt("agentPassword", implicit(univ.OctetString(), 11)),
                   opt("agentDevice", DeviceID))
AgentParameter = choice(req("request", implicit(AgentRequest, 0, True)),
                        req("logout", implicit(AgentRequest, 1, True)),
                        req("notReady", implicit(univ.Null(), 2)),
                        req("ready", implicit(univ.Null(), 3)))
SetDeviceFeature = choice(
    req("b0", implicit(univ.Boolean(), 0)), req("b1", implicit(univ.Boolean(), 1)),
    req("forward", implicit(ForwardParameter, 2, True)),
    req("agent", explicit(AgentParameter, 3)),
    req("b4", implicit(univ.Boolean(), 4)), req("b5", implicit(univ.Boolean(), 5)),
    req("b6", implicit(univ.Boolean(), 6)), req("b7", implicit(univ.Boolean(), 7)),
    req("n8", implicit(univ.Integer(), 8)))
DivertInfo = choice(
    req("deflect", implicit(_both(("callToBeDiverted", ConnectionID),
                                  ("newDestination", CalledDeviceID)), 0, True)),
    req("pickup", implicit(_both(("callToBePickedUp", ConnectionID),
                                 ("requestingDevice", DeviceID)), 1, True)),
    req("group", implicit(_both(("requestingDevice", DeviceID)), 2, True)))
MonitorObject = choice(req("call", ConnectionID), req("device", DeviceID))
MessageIDList = seq_of(univ.OctetString())
VoicePosition = choice(req("fixed", implicit(univ.Integer(), 0)),
                       req("relative", implicit(univ.Integer(), 1)))



# ---- event reports: each alternative a SEQUENCE inside [CONTEXT n], each kind inside [CONTEXT k]
def _tail(with_correlator=True):
    fields = [opt("localConnectionInfo", LocalConnectionState)]
    if with_correlator:
        fields.append(opt("correlatorData", univ.OctetString()))
    fields.append(opt("cause", EventCause))
    return fields


def _alt(name, number, *fields):
    return req(name, explicit(seq(*fields), number))


def _connection_cleared(device):
    return [req("connection", ConnectionID), req(device, SubjectDeviceID)] + _tail()


def _conferenced(controller, added, connections):
    return [req("primaryOldCall", ConnectionID), opt("secondaryOldCall", ConnectionID),
            req(controller, SubjectDeviceID), req(added, SubjectDeviceID),
            opt(connections, ConnectionList)] + _tail()


def _delivered(device):
    return [req("connection", ConnectionID), req("device", SubjectDeviceID),
            req("callingDevice", CallingDeviceID), req("calledDevice", CalledDeviceID),
            req("lastRedirectionDevice", RedirectionDeviceID),
            opt("originatingConnection", ConnectionID)] + _tail()


def _failed(device):
    return [req("connection", ConnectionID), req(device, SubjectDeviceID),
            req("calledDevice", CalledDeviceID)] + _tail()


CallEvent = choice(
    _alt("callCleared", 0, req("clearedCall", ConnectionID), *_tail()),
    _alt("conferenced", 1, *_conferenced("confController", "addedParty", "conferenceConnections")),
    _alt("connectionCleared", 2, *_connection_cleared("releasingDevice")),
    _alt("delivered", 3, *_delivered("alertingDevice")),
    _alt("diverted", 4, opt("connection", ConnectionID), req("divertingDevice", SubjectDeviceID),
         req("newDestination", SubjectDeviceID), *_tail()),
    _alt("established", 5, *_delivered("answeringDevice")),
    _alt("failed", 6, *_failed("failingDevice")),
    _alt("held", 7, *_connection_cleared("holdingDevice")),
    _alt("networkReached", 8, *_failed("networkInterfaceUsed")),
    _alt("originated", 9, req("originatedConnection", ConnectionID),
         req("callingDevice", CallingDeviceID), req("calledDevice", CalledDeviceID),
         opt("subject", SubjectDeviceID), *_tail()),
    _alt("queued", 10, req("queuedConnection", ConnectionID), req("queue", SubjectDeviceID),
         req("callingDevice", CallingDeviceID), req("calledDevice", CalledDeviceID),
         req("lastRedirectionDevice", RedirectionDeviceID),
         opt("numberQueued", implicit(univ.Integer(), 0)),
         opt("callsInFront", implicit(univ.Integer(), 1)), *_tail()),
    _alt("retrieved", 11, *_connection_cleared("retrievingDevice")),
    _alt("serviceInitiated", 12, req("initiatedConnection", ConnectionID),
         *_tail(with_correlator=False)),
    _alt("transferred", 13, *_conferenced("transferringDevice", "transferredDevice",
                                          "transferredConnections")))


def _flag(name, number):
    return _alt(name, number, req("device", SubjectDeviceID), req("flag", univ.Boolean()))


FeatureEvent = choice(
    _flag("f0", 0),
    _alt("f1", 1, req("connection", ConnectionID), req("device", SubjectDeviceID),
         opt("octets0", implicit(univ.OctetString(), 0)),
         opt("octets1", implicit(univ.OctetString(), 1)),
         opt("text", implicit(univ.OctetString(), 2))),
    _flag("f2", 2),
    _alt("f3", 3, req("device", SubjectDeviceID), req("forwarding", ForwardParameter),
         opt("second", SubjectDeviceID)),
    _alt("f4", 4, req("device", SubjectDeviceID), req("second", SubjectDeviceID),
         req("flag", univ.Boolean())),
    _flag("f5", 5), _flag("f6", 6),
    _alt("f7", 7, req("device", SubjectDeviceID), req("value", univ.Integer())))


def _agent(name, number, with_agent, with_octets):
    fields = [req("agentDevice", SubjectDeviceID)]
    if with_agent:
        fields += [opt("agentID", implicit(univ.OctetString(), 10)), opt("agentGroup", DeviceID)]
    if with_octets:
        fields.append(opt("octets", univ.OctetString()))
    fields.append(opt("cause", EventCause))
    return _alt(name, number, *fields)


AgentEvent = choice(_agent("a0", 0, True, False), _agent("a1", 1, True, True),
                    _agent("a2", 2, True, True), _agent("a3", 3, False, True),
                    _agent("a4", 4, False, True), _agent("a5", 5, True, False))
MaintenanceEvent = choice(
    _alt("backInService", 0, req("device", DeviceID), opt("cause", EventCause)),
    _alt("outOfService", 1, req("device", DeviceID), opt("cause", EventCause)))
PrivateEvent = choice(
    _alt("data", 0, req("connection", ConnectionID), req("data", univ.OctetString()),
         opt("cause", EventCause)),
    _alt("device", 1, req("connection", ConnectionID), req("device", DeviceID)),
    _alt("devices", 2, req("deviceB", DeviceID), req("deviceA", DeviceID)),
    req("value", explicit(univ.Integer(), 3)))


def _voice(name, number, values):
    return _alt(name, number, req("connection", ConnectionID), req("message", univ.OctetString()),
                *[opt("i%d" % i, implicit(univ.Integer(), i)) for i in range(values)],
                opt("cause", EventCause))


VoiceEvent = choice(_voice("v0", 0, 3), *[_voice("v%d" % n, n, 2) for n in range(1, 6)],
                    _voice("v6", 6, 4))
EventSpecificInfo = choice(
    req("callEvent", explicit(CallEvent, 0)), req("featureEvent", explicit(FeatureEvent, 1)),
    req("agentStateEvent", explicit(AgentEvent, 2)),
    req("maintenanceEvent", explicit(MaintenanceEvent, 3)),
    req("privateEvent", explicit(PrivateEvent, 4)),
    req("voiceUnitEvent", explicit(VoiceEvent, 5)))
EventReportArgument = seq(req("crossRefIdentifier", MonitorCrossRefID),
                          req("eventSpecificInfo", EventSpecificInfo),
                          opt("extensions", CommonArguments))

SCHEMAS = {name: value for name, value in globals().items()
           if isinstance(value, base.Asn1Item) and name[0].isupper()}
