"""Hostile strong sealed files, made from genuine ones of the test chain,
that every reader must call damaged before it asks any relay
(docs/strong-seal.md, "The file"):

  - a forged chain: the test chain's hash replaced everywhere (tail and
    stanza) by drand quicknet's, the test chain's public key kept;
  - a stanza the tail does not name: a letter sealed with a recovery key,
    its tail's recovery line taken out, so its X25519 stanza (which wraps
    the same file key, the header's MAC intact) is named by nothing;
  - a 5 MB junk stanza in the age header (80,000 lines of 64 base64
    characters; a stanza's body is read up to 16 KiB);
  - a genesis of 9e12 s, with a chain hash that follows from it, so that
    the genesis alone is what is wrong.
"""

import hashlib
import re
import struct

from relay import TEST_CHAIN

QUICKNET_HASH = "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971"
FAR_GENESIS = 9_000_000_000_000


def parts(data):
    """The viewer image, the age file and the tail of a strong sealed file,
    by its footer."""
    age_length, tail_length = struct.unpack("<II", data[-16:-8])
    tail_start = len(data) - 16 - tail_length
    age_start = tail_start - age_length
    return data[:age_start], data[age_start:tail_start], data[tail_start:-16]


def assemble(image, age, tail):
    return image + age + tail + struct.pack("<II", len(age), len(tail)) + b"VSPSTRG1"


def chain_hash(period, genesis, info=TEST_CHAIN):
    """drand's rule: SHA-256 of the period (uint32) and genesis (int64),
    big-endian, the public key, the group hash and the beacon id unless it
    is "default"."""
    beacon_id = info["metadata"]["beaconID"]
    digest = hashlib.sha256(struct.pack(">IQ", period, genesis) + bytes.fromhex(info["public_key"]) +
                            bytes.fromhex(info["groupHash"]) + (b"" if beacon_id == "default" else beacon_id.encode()))
    return digest.hexdigest()


assert chain_hash(TEST_CHAIN["period"], TEST_CHAIN["genesis_time"]) == TEST_CHAIN["hash"]


def hostile_files(sealed, keyed):
    """[(name, bytes)] of the four hostile files: `sealed` is a strong
    sealed file of the test chain without a recovery key, `keyed` one with."""
    test_hash = TEST_CHAIN["hash"].encode()
    image, age, tail = parts(sealed)
    assert test_hash in age and test_hash in tail and b"\nrecovery " not in tail

    forged = sealed.replace(test_hash, QUICKNET_HASH.encode())

    keyed_image, keyed_age, keyed_tail = parts(keyed)
    unnamed, count = re.subn(rb"\nrecovery age1[0-9a-z]+\n", b"\n", keyed_tail)
    assert count == 1 and b"\n-> X25519 " in keyed_age

    junk_stanza = b"-> junk\n" + (b"A" * 64 + b"\n") * 80_000 + b"\n"
    header_end = age.index(b"\n--- ") + 1

    far_hash = chain_hash(TEST_CHAIN["period"], FAR_GENESIS).encode()
    far_tail = tail.replace(b"\ngenesis %d\n" % TEST_CHAIN["genesis_time"], b"\ngenesis %d\n" % FAR_GENESIS)
    assert far_tail != tail

    return [
        ("a forged chain (quicknet's hash beside the test chain's key)", forged),
        ("an X25519 stanza the tail names no recovery key for", assemble(keyed_image, keyed_age, unnamed)),
        ("a 5 MB junk stanza in the age header", assemble(image, age[:header_end] + junk_stanza + age[header_end:],
                                                            tail)),
        ("a genesis of 9e12 s (its chain hash following from it)",
         assemble(image, age.replace(test_hash, far_hash), far_tail.replace(test_hash, far_hash))),
    ]
