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

SCHEMAS = {name: value for name, value in globals().items()
           if isinstance(value, base.Asn1Item) and name[0].isupper()}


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
