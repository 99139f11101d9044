// What travels and what is drawn: records with a field out of its range are refused, names keep
// to their 16 bytes, a projectile goes off once, portals leave their registry, items used on
// touch, and a client with drawing services (no window, missing images) builds every object's
// looks.
#include "support/entity_test_support.h"
#include "support/terrain_test_support.h"

#include <cstring>
#include <functional>

#include "engine/gfx/shader.h"
#include "game/drawing/game_drawing.h"
#include "game/entities/death_messages.h"
#include "game/entities/entity_records.h"
#include "game/entities/qg_portal.h"
#include "game/entities/qg_projectile.h"
#include "game/entities/qg_special_item.h"
#include "game/entities/qg_sweetroll.h"
#include "game/entities/qg_tombstone.h"
#include "game/entities/qg_weapon.h"
#include "game/match/qg_chat.h"
#include "game/water/water_object.h"
#include "support/level_test_support.h"

using namespace entity_test;
using namespace session_test;

namespace {

// Tests here write global tables such as item_definitions, default_weapons, player_definitions and
// the death message lists directly. Records adds nothing to EntityTest's setup.
class Records : public EntityTest {};

// Serializes the record with record_bytes and wraps it as an event of the given type. Hand-made or
// deliberately spoiled records can then be dispatched like received ones.
template <typename Record>
QGEvent event_of(EQGEventType type, const Record& r) {
    return make_event(type, record_bytes(r));
}

// Counts objects added to the pending list by one dispatch. Nothing is flushed in between, so 0
// means the event built nothing and 1 means it built exactly one object.
size_t objects_after(QGGame& game, const QGEvent& event) {
    const size_t before = game.registry().pending_objects().size();
    game.event_handler->dispatch(event);
    return game.registry().pending_objects().size() - before;
}

// The record as its writer sends it is read back; with the one field spoiled, its field list
// refuses it and consumes its bytes.
template <class R, class Spoil>
bool refused(R record, Spoil spoil) {
    R back;
    ByteBuffer good = record_bytes(record);
    // A record that does not read back whole returns false, so a case fails instead of passing on
    // a record that was never good.
    if (!read_record(good, back)) return false;
    spoil(record);
    ByteBuffer bad = record_bytes(record);
    // The spoiled record must fail to read, yet leave the buffer free of error and at its end, so
    // a refusal still consumes the record's bytes.
    return !read_record(bad, back) && bad.ok() && bad.at_end();
}

// A state record as a client holds it once a second copy has come: read, and interpolated from it
// to it.
void receive_state(Networkable& o, const ByteBuffer& state) {
    // Previous and received state are the same bytes, so the Interpolate pass after Read
    // interpolates from this state to itself.
    o.previous_state = o.received_state = state;
    o.run_pass(Networkable::Read, &o.received_state);
    o.run_pass(Networkable::Interpolate, &o.received_state);
}

// Whether the object's state record is whole, and refused once `spoil` has put a value out of its
// field's range into the object; the object reads its whole record back afterwards.
template <class O, class Spoil>
bool state_refused(O& o, Spoil spoil) {
    ByteBuffer good, bad;
    // The good record is written before the spoil. Reading it back afterwards undoes the spoil, so
    // the next state_refused call on the same object starts from valid values.
    o.run_pass(Networkable::Write, &good);
    spoil(o);
    o.run_pass(Networkable::Write, &bad);
    receive_state(o, good);
    // True only when the good bytes pass holds_every_field and the spoiled bytes fail it.
    return o.holds_every_field(good.data(), good.size()) && !o.holds_every_field(bad.data(), bad.size());
}

TEST_F(Records, EveryFieldWithARangeRefusesWhatLiesOutsideIt) {
    // NaN and infinity go into float fields whose ranges must exclude non-finite values.
    const float nan = std::nanf("");
    using K = InputKind;
    const PlayerInput press{1, K::Left, 1};
    const WeaponRecord gun{{42, {}, kGun, kNoPlayerIndex}};
    const SpecialItemRecord crate{{43, {}, kCrate, 3}};
    const ProjectileRecord shot{44, {}, {}, kTriple, 1};
    const GameParameters rules{2, 3, 1.0f};
    const EffectSpawn effect{0, 10, 0.5f};
    // Each case runs refused while the array is built, and its string names the field in the
    // failure message. Cases negated with ! expect the changed record to still read.
    const std::pair<const char*, bool> cases[] = {
        {"player slot", refused(PlayerRecord{}, [](auto& r) { r.player_index = kMaxPlayers; })},
        {"player speed", refused(PlayerRecord{}, [&](auto& r) { r.velocity.y = nan; })},
        {"input slot", refused(press, [](auto& r) { r.player_index = 16; })},
        {"no input kind", refused(press, [](auto& r) { r.kind = K(0); })},
        {"input kind past the last", refused(press, [](auto& r) { r.kind = K(8); })},
        // What names nobody, or presses, or selects the last slot, is read: these are kept.
        {"pressed as 2", !refused(press, [](auto& r) { r.value = 2; })},
        {"slot past a byte", !refused(PlayerInput{1, K::SelectSlot, 255}, [](auto& r) { r.value = 256; })},
        {"item owner 16", !refused(ItemRecord{}, [](auto& r) { r.owner = kMaxPlayers; })},
        {"weapon owner 18", !refused(gun, [](auto& r) { r.owner = kNoPlayerIndex + 1; })},
        {"shooter 17", !refused(shot, [](auto& r) { r.shooter = kNoPlayerIndex; })},
        {"tombstone's player 50", !refused(TombstoneRecord{}, [](auto& r) { r.player_index = 50; })},
        {"aim slot", refused(PlayerAim{}, [](auto& r) { r.player_index = 40; })},
        {"aim x", refused(PlayerAim{}, [&](auto& r) { r.x = nan; })},
        {"aim y", refused(PlayerAim{}, [&](auto& r) { r.y = nan; })},
        {"item width", refused(ItemRecord{}, [](auto& r) { r.collider_size.x = -5; })},
        {"item height", refused(ItemRecord{}, [](auto& r) { r.collider_size.y = kMaxRecordColliderSide + 1; })},
        {"weapon definition", refused(gun, [](auto& r) { r.definition = 2; })},
        {"item definition", refused(crate, [](auto& r) { r.definition = 2; })},
        {"shot's weapon", refused(shot, [](auto& r) { r.weapon_definition = 2; })},
        {"no players", refused(rules, [](auto& r) { r.player_count = 0; })},
        {"too many players", refused(rules, [](auto& r) { r.player_count = kMaxPlayers + 1; })},
        {"respawn time", refused(rules, [&](auto& r) { r.respawn_time = nan; })},
        {"effect index", refused(effect, [](auto& r) { r.effect_id = -1; })},
        {"effect particles", refused(effect, [](auto& r) { r.particles = -1; })},
        {"effect time", refused(effect, [](auto& r) { r.particle_time = INFINITY; })},
        {"effect place", refused(effect, [&](auto& r) { r.y = nan; })},
        {"endless sound", refused(SoundRequest{}, [](auto& r) { r.second_word = 0x80000000u; })},
        {"sweetroll place", refused(PlacedObjectRecord{}, [&](auto& r) { r.position.x = nan; })},
        {"object height", refused(PhysObjectRecord{}, [](auto& r) { r.size.y = -1; })},
        {"blast radius", refused(Explosion{}, [](auto& r) { r.radius = -1.0f; })},
    };
    for (const auto& [field, ok] : cases) EXPECT_TRUE(ok) << field;

    // A server refuses indices from its own tables as well: nothing is built, nothing ends.
    auto server = make_server_session();
    // With the indices used here, each create call returns null instead of an object.
    EXPECT_EQ(QGWeapon::create(server.get(), 0, 2), nullptr);
    EXPECT_EQ(QGSpecialItem::create(server.get(), 0, 2), nullptr);
    EXPECT_EQ(QGProjectile::create(server.get(), 0, 0, 7, {}, {}), nullptr);
    // Of these three default weapons only one survives the loadout, so the inventory holds a
    // single entry.
    default_weapons = {-1, 5, int(kGun)};
    server->rules.player_count = 1;
    auto* p = server->spawn<QGPlayer>(0, 0, 0, "P");
    p->give_default_loadout();
    EXPECT_EQ(p->inventory.size(), 1u);
    // Position, aim, facing and animation each have a range in the player's state record. A value
    // outside it makes the written state fail holds_every_field.
    EXPECT_TRUE(state_refused(*p, [&](QGPlayer& o) { o.position.y = nan; }));
    EXPECT_TRUE(state_refused(*p, [&](QGPlayer& o) { o.set_aim({0, 0.0f, nan}); }));
    EXPECT_TRUE(state_refused(*p, [](QGPlayer& o) { o.face_direction = QGPlayer::FaceDirection(2); }));
    EXPECT_TRUE(state_refused(*p, [](QGPlayer& o) { o.animation = EQGPlayerAnimation(7); }));
    // A slot past the inventory is read.
    EXPECT_FALSE(state_refused(
        *p, [](QGPlayer& o) { o.inventory.resize(6), o.select_inventory_slot(5), o.inventory.resize(1); }));
    // The same check for an item's rotation centre, on a freshly created gun.
    EXPECT_TRUE(state_refused(*QGWeapon::create(server.get(), 0, kGun), [&](QGItem& o) { o.rotation_center.y = nan; }));

    // Refused, a record builds nothing and reaches no listener, on a client and in the server's own dispatch.
    PlayerRecord slot_16;
    // A player index of kMaxPlayers is refused for a player record, as the first table case shows.
    slot_16.entity_id = 45, slot_16.player_index = kMaxPlayers;
    using T = EQGEventType;
    // Each spoiled event carries one field the table shows refused: the player slot, a weapon
    // definition, input kind 0, a NaN aim and a negative effect index.
    const QGEvent spoiled[] = {event_of(T::CreatePlayer, slot_16),
                               event_of(T::CreateWeapon, WeaponRecord{{46, {}, 2, 0}}),
                               event_of(T::Input, PlayerInput{0, K(0), 1}), event_of(T::Aim, PlayerAim{0, nan, 0.0f}),
                               event_of(T::SpawnEffect, EffectSpawn{-1, 10})};
    auto client = make_headless_client_session();
    // The same events go to a client and to the server's own dispatch, and both must build
    // nothing.
    for (QGGame* game : {client.get(), server.get()}) {
        ListenerLog heard;
        // A listener on every event type records any event that reaches one, so a refused record
        // must reach none.
        for (uint32_t t = 0; t < kEventTypeCount; ++t) heard.listen(*game->event_handler, T(t));
        for (const QGEvent& e : spoiled) EXPECT_EQ(objects_after(*game, e), 0u) << uint32_t(e.type);
        EXPECT_TRUE(heard.types.empty());
    }
}

// A creation record and a state record side by side, as the object writes them now.
std::vector<uint8_t> records_of(QGObject& o) {
    // Appends the state bytes to the creation record's data, so one comparison notices a change in
    // either record.
    QGEvent created;
    ByteBuffer state;
    o.write_creation_event(created), o.run_pass(Networkable::Write, &state);
    created.data.insert(created.data.end(), state.data(), state.data() + state.size());
    return created.data;
}

// Every replicated class as a server makes it, each field given a value of its own (which reaches the
// records), and a client's copy built from its creation record: its records are the server's.
TEST_F(Records, EveryReplicatedClassComesBackByteForByte) {
    auto server = make_server_session();
    auto client = make_headless_client_session();
    server->rules.player_count = client->rules.player_count = 2;
    server->rules.lives = 4;
    // Generating a level gives the server its level object and the water object taken from the
    // registry below. at(0) throws if there is none.
    server->match_setup().generate_level(level_test::creation(level_test::hills(96, 64)));
    auto* phys = server->spawn<QGPhysObject>(0, ivec2d{8, 12}, false, 2.0f, 0.25f, 0.125f, 0.5f, 2, 0xfff1, 1.5f);
    auto* victim = server->spawn<QGPlayer>(0, 0, 0, "Victim");
    auto* p = server->spawn<QGPlayer>(0, 1, 0, "Row");
    auto* gun = QGWeapon::create(server.get(), 0, kGun);
    auto* item =
        server->spawn<QGItem>(0, ItemRecord{0, {3, 4}, {5, 6}, {1, 2}, 1.5f, 0.5f, 0.25f, 0.75f, 2.5f, 0.5f, 1});
    // The heal's amounts are set before it is created.
    item_definitions[kHeal].default_amount = 1, item_definitions[kHeal].max_amount = 5;
    auto* heal = QGSpecialItem::create(server.get(), 0, kHeal);
    auto* shot = QGProjectile::create(server.get(), 0, 1, kTriple, {5, 5}, {2, -9});
    auto* roll = server->spawn<QGSweetroll>(0);
    auto* match = server->spawn<QGMatchController>(0, MatchSettings{{1, 2, 3, 4}, {5, 6, 7, 8}, 7, 2.5f, true, true});
    // Each entry pairs an object with one setter. Setters run in order and their effects
    // accumulate, so each must still change the records after all earlier ones.
    std::vector<std::pair<QGObject*, std::function<void()>>> fields;
    const auto add = [&](QGObject* o, std::initializer_list<std::function<void()>> sets) {
        for (const auto& set : sets) fields.emplace_back(o, set);
    };
    // Position and velocity are checked both on the plain physics object and on a player.
    for (QGPhysObject* o : {phys, static_cast<QGPhysObject*>(p)})
        add(o, {[=] { o->position = dvec2d(31, 17); }, [=] { o->velocity = dvec2d(-3, 4); }});
    for (QGPhysObject* o : {phys, static_cast<QGPhysObject*>(item)})
        add(o, {[=] { o->size = ivec2d(7, 9); }, [=] { o->mass = 3.5f; }, [=] { o->friction = 0.375f; },
                [=] { o->air_friction = 0.0625f; }, [=] { o->bounce = 0.875f; }, [=] { o->buoyancy = 1.75f; }});
    for (QGItem* o : {static_cast<QGItem*>(gun), item, static_cast<QGItem*>(heal)})
        add(o, {[=] { o->position = dvec2d(29, 13); }, [=] { o->start_use(); }, [=] { o->shown = false; },
                [=] { o->angle = 33.0f; }, [=] { o->rotation_center = dvec2d(2, 3); }});
    add(phys,
        {[=] { phys->static_flag = true; }, [=] { phys->collision_group = 4; }, [=] { phys->collision_mask = 6; }});
    const PlayerAim aim{1, 7.0f, 9.0f};
    const DamageCause by_row{DamageType::Weapon, kGun, 1};
    const std::vector<unsigned> carried{998, 999};
    // The victim's death is listed under p, so killing the victim must change p's own records.
    add(p, {[=] { p->team = 3; }, [=] { p->spawned = true; }, [=] { p->health = 37.5f; },
            [=] { victim->spawn_protection = 0, victim->change_health(by_row, -1e3f); }, [=] { p->set_aim(aim); },
            [=] { p->inventory = carried; }, [=] { p->select_inventory_slot(1); },
            [=] { p->face_direction = QGPlayer::Left; }, [=] { p->spawn_protection = 1.25f; },
            [=] { p->set_invisible(true); }, [=] { p->set_animation(EQGPlayerAnimation::WalkLeft); }});
    // The second entry creates another gun and gives it to p, which must still change the first
    // gun's records.
    add(gun, {[=] { gun->give_to(p); }, [&] { QGWeapon::create(server.get(), 0, kGun)->give_to(p); }});
    add(item, {[=] { item->pickup_cooldown = 3.5f; }});
    add(heal, {[=] { heal->effect_timer = 1.5f; }, [=] { heal->give_to(p); },
               [&] { QGSpecialItem::create(server.get(), 0, kHeal)->give_to(p); }});
    add(shot, {[=] { shot->position = dvec2d(9, 8); }, [=] { shot->angle = 45.0f; }});
    add(roll, {[=] { roll->position = dvec2d(12, 4); }, [=] { roll->fade_in = 0.5f; }, [=] { roll->direction = true; },
               [=] { roll->leave_timer = 2.0f; }});
    add(match, {[=] { match->timer = 12.5f; }, [=] { match->state = QGMatchController::State::Running; }});
    QGObject *water = server->registry().all_of<sph::WaterObject>().at(0), *plain = server->spawn<QGObject>(0, true);
    QGObject* tomb = server->spawn<QGTombstone>(0, 1, DamageCause{DamageType::Impact, kGun, 2}, 3, 4);
    QGObject *portal = server->spawn<QGPortal>(0), *chat = server->spawn<QGChat>(0);
    // Objects without entries (level, water, plain, tombstone, portal, chat) still go through the
    // round trip below.
    QGObject* rows[] = {server->level, water, plain, phys, p, gun, item, heal, shot, tomb, portal, roll, match, chat};
    for (QGObject* o : rows) {
        for (size_t f = 0; f < fields.size(); ++f) {  // each value changes the records
            const auto before = records_of(*o);
            // The && short-circuits, so a setter runs only for this object's entries, with the
            // records compared before and after it.
            EXPECT_TRUE(fields[f].first != o || (fields[f].second(), records_of(*o) != before)) << "field " << f;
        }
        QGEvent sent, built;
        o->write_creation_event(sent);
        // The creation record goes through the client's dispatch and a flush, as a received one
        // would, and the copy is looked up by the server's entity id.
        client->event_handler->dispatch(sent);
        client->flush_registrations();
        QGObject* copy = client->registry().find_object(o->entity_id);
        ASSERT_NE(copy, nullptr) << uint32_t(sent.type);
        ByteBuffer state, shown;
        o->run_pass(Networkable::Write, &state);
        // After receiving the server's state, the copy writes its own creation and state records,
        // which must equal the server's byte for byte.
        receive_state(*copy, state);
        copy->write_creation_event(built);
        copy->run_pass(Networkable::Write, &shown);
        EXPECT_TRUE(built.type == sent.type && built.data == sent.data) << uint32_t(sent.type);
        EXPECT_EQ(shown.bytes(), state.bytes()) << uint32_t(sent.type);
    }
}

TEST_F(Records, NamesTravelInSixteenBytesWithTheirEnd) {
    auto server = make_server_session();
    server->rules.player_count = 1;
    // The 20-character name is cut: the record carries its first 15 characters from byte 28 and a
    // NUL at byte 43, 16 bytes in all.
    auto* p = server->spawn<QGPlayer>(0, 0, 0, "A name of twenty chr");
    QGEvent record;
    p->write_creation_event(record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data.data() + 28)), "A name of twent");
    EXPECT_EQ(record.data[43], 0u);
    // A sender that puts no NUL: the name is read within its field.
    std::memset(record.data.data() + 28, 'x', 16);
    auto client = make_headless_client_session();
    client->event_handler->dispatch(record);
    ASSERT_NE(client->registry().get_player(0), nullptr);
    // Sixteen x's with no NUL come back as a 16-character name.
    EXPECT_EQ(client->registry().get_player(0)->name, std::string(16, 'x'));
}

TEST_F(Records, AProjectileTouchingAnObjectAndTheTerrainInOneStepGoesOffOnce) {
    ServerWorld w(1);
    // The shot starts at (100, 190) moving right at 300. One step registers it, and the queue is
    // cleared so only events from the collisions below are counted.
    QGProjectile* shot = QGProjectile::create(w.game.get(), 0, 5, kGun, {100.0f, 190.0f}, {300.0f, 0.0f});
    w.step();
    w.game->event_handler->queue.clear();
    // Both an object and the terrain are hit before the update. The shot must explode once,
    // queuing one Explode event and one removal.
    shot->on_object_collision(w.players[0], {300.0f, 0.0f});
    shot->on_terrain_collision({0.0f, 300.0f});
    shot->update(10.0f);
    EXPECT_TRUE(shot->has_exploded());
    size_t blasts = 0;
    for (const QGEvent& e : w.game->event_handler->queue) blasts += e.type == EQGEventType::Explode;
    EXPECT_EQ(blasts, 1u);
    EXPECT_EQ(w.game->registry().removal_queue().count(shot->entity_id), 1u);
}

TEST_F(Records, PortalsLeaveTheRegistryAndSessionsSharingAnIdKeepTheirs) {
    auto server = make_server_session();
    auto client = make_headless_client_session();
    // The server's portal and the client's copy share one id in the global all_portals registry.
    auto* portal = server->spawn<QGPortal>(0);
    const unsigned int id = portal->entity_id;
    QGEvent record;
    portal->write_creation_event(record);
    client->event_handler->dispatch(record);
    client->flush_registrations();
    auto* copy = dynamic_cast<QGPortal*>(client->registry().find_object(id));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(all_portals.count(id), 1u);
    server->remove_object(id);  // still pending there: deleted at once
    // The server's removal leaves the id there while the client's portal lives. Destroying the
    // client session takes it out.
    EXPECT_EQ(all_portals.count(id), 1u);
    client.reset();
    EXPECT_EQ(all_portals.count(id), 0u);
}

TEST_F(Records, ItemsUsedOnTouchAndHealsAtFullHealth) {
    // Set before the world is built, so every heal created below is used on pickup.
    item_definitions[kHeal].activate_on_pickup = true;
    item_definitions[kHeal].snd_use = 3;
    ServerWorld w(1);
    QGPlayer* p = w.players[0];
    // A loadout item used on touch while still waiting for its commit.
    default_items = {int(kHeal)};
    p->health = 50.0f;
    p->give_default_loadout();
    // The heal is used on pickup during the loadout: health goes from 50 to 80, and the heal does
    // not stay in the inventory.
    EXPECT_EQ(p->health, 80.0f);
    EXPECT_EQ(p->inventory.size(), 1u);  // the weapon; the heal is gone
    // At full health nothing is healed and the item stays, but it was used.
    QGSpecialItem* heal = QGSpecialItem::create(w.game.get(), 0, kHeal);
    // The step registers the heal, so find_object can return it below.
    w.step();
    p->health = player_max_health;
    w.game->event_handler->queue.clear();
    heal->give_to(p);
    // At full health the heal stays registered and nothing is queued for removal.
    EXPECT_EQ(w.game->registry().find_object(heal->entity_id), heal);
    EXPECT_TRUE(w.game->registry().removal_queue().empty());
    // Still, its use timer restarts at use_timeout, its pickup timer at its cooldown, and it ends
    // with no owner.
    EXPECT_EQ(heal->use_timer, item_definitions[kHeal].use_timeout);
    EXPECT_EQ(heal->pickup_timer, heal->pickup_cooldown);
    EXPECT_EQ(heal->owner, kNoPlayerIndex);
}

TEST_F(Records, DeathWordsNameWhoIsKnown) {
    struct Case {
        DeathNames names;
        DamageCause cause;
        const char* label;
        const char* line;
    };
    // Emptying the message lists makes each case fall back to fixed text. The sweetroll and impact
    // lists are emptied below, before the checks run.
    suicide_messages.clear();
    weapon_definitions[kGun].death_messages.clear();
    const DamageCause gun{DamageType::Weapon, kGun, 1};
    const DamageCause unknown_gun{DamageType::Weapon, 9, 1};
    // Each case gives two names, each possibly unknown and then shown as "<Anonymous>", a flag,
    // the cause, and the expected label and line.
    const Case cases[] = {
        {{"V", "S", false}, gun, "V: Killed", "S [Gun] V"},
        {{"V", std::nullopt, false}, unknown_gun, "V: Killed", "<Anonymous> killed V"},
        {{std::nullopt, "S", false}, gun, "<Anonymous>: Killed", "S [Gun] <Anonymous>"},
        {{"V", "V", true}, gun, "V: Committed suicide", "V committed suicide."},
        {{"V", "S", false}, {DamageType::Sweetroll, 0, 1}, "V: Sweetened", "V met S's weaponized kitten."},
        {{std::nullopt, std::nullopt, false},
         {DamageType::Impact, 0, 1},
         "<Anonymous>: Splattered",
         "Somebody, somewhere committed a murder right now."},
        {{"V", std::nullopt, true},
         {DamageType(9), 0, 0},
         "V: Deceased",
         "Something died, apparently... we're not quite sure what or who or how."},
    };
    sweetroll_messages.clear();
    impact_messages.clear();
    for (const Case& c : cases) {
        EXPECT_EQ(death_label_text(c.names, c.cause), c.label);
        EXPECT_EQ(death_message_text(c.names, c.cause), c.line);
    }
}

// A client that draws through a sprite manager and a shader factory of its own (no window: GL
// calls do nothing). The player sheet is an image of the test's own; the other images may be
// missing.
TEST_F(Records, ADrawingClientBuildsEveryLookWithoutAWindow) {
    // An 8 by 5 grid of 64-pixel tiles, 512 by 320 pixels, with red varying by x.
    const std::string sheet = ::testing::TempDir() + "entity_sheet.bmp";
    ASSERT_TRUE(terrain_test::write_bmp(sheet, 8 * 64, 5 * 64, [](int x, int) {
        return ColorRGBA{uint8_t(x), 90, 90, 255};
    }));
    // Every player definition draws from this sheet with 64-pixel tiles.
    for (auto& def : player_definitions) {
        def.texture = sheet;
        def.tile_size = {64, 64};
    }
    using Anim = EQGPlayerAnimation;
    auto& animations = player_definitions[1].animations;
    // Traced through the loop below: IdleLeft stays on frame 5. WalkRight starts at 8 and after
    // 0.75 s at 2 frames a second stands at 9.5. Die from 32 at 20 a second would pass 36 within
    // 0.75 s, so it rests on 36 and stops playing.
    animations[size_t(Anim::IdleLeft)] = {5, 5, 10.0f, false};
    animations[size_t(Anim::WalkRight)] = {8, 11, 2.0f, false};
    animations[size_t(Anim::Die)] = {32, 36, 20.0f, true};
    CSpriteManager view;
    CShaderFactory shaders;
    GameDrawing drawing(&view, &shaders, nullptr);
    {
        // The client draws through `drawing`, so created objects get looks whose sprites become
        // children of `view`.
        auto client = make_headless_client_session(nullptr, &drawing);
        client->rules.teams = true;
        Messages messages;
        client->message_hook = messages.hook();

        PlayerRecord r;
        r.entity_id = 20;
        r.player_index = 1;
        r.team = 40;  // no such team colour: its own colour
        r.name = "Drawn";
        client->event_handler->dispatch(event_of(EQGEventType::CreatePlayer, r));
        QGPlayer* p = client->registry().get_player(1);
        auto* look = look_of<PlayerLook>(p);
        ASSERT_TRUE(look);
        // Team 40 shows as 41 in the label, followed by the name and 100 HP.
        EXPECT_EQ(look->label->get_text(), "[41] Drawn: 100 HP");
        // Played for a while, a single frame stands, a loop runs at its speed and an animation
        // played once rests on its last frame. A number beyond the table keeps that.
        struct Shown {
            Anim animation;
            bool playing;
            float lowest, highest;
        };
        // Anim(77) lies outside the table, so the frame stays at 36, where Die left it.
        for (const Shown& s : {Shown{Anim::IdleLeft, false, 5, 5}, Shown{Anim::WalkRight, true, 9.49f, 9.51f},
                               Shown{Anim::Die, false, 36, 36}, Shown{Anim(77), false, 36, 36}}) {
            p->set_animation(s.animation);
            look->update();
            look->sprite->update(0.75f);
            EXPECT_EQ(look->sprite->is_playing(), s.playing) << int(s.animation);
            EXPECT_GE(look->sprite->get_frame(), s.lowest) << int(s.animation);
            EXPECT_LE(look->sprite->get_frame(), s.highest) << int(s.animation);
        }

        // Every other object with its looks, from the records a server sends.
        auto server = make_server_session();
        server->rules.player_count = 2;
        auto* shooter = server->spawn<QGPlayer>(0, 1, 0, "Drawn");
        std::vector<QGObject*> made = {QGWeapon::create(server.get(), 0, kGun),
                                       QGSpecialItem::create(server.get(), 0, kCrate),
                                       QGProjectile::create(server.get(), 0, 1, kTriple, {5, 5}, {0, -9}),
                                       server->spawn<QGTombstone>(0, 0, DamageCause{DamageType::Weapon, kGun, 1}, 3, 4),
                                       server->spawn<QGPortal>(0),
                                       server->spawn<QGSweetroll>(0)};
        (void)shooter;
        // Each creation record must add one pending object and at least one sprite child.
        for (QGObject* o : made) {
            QGEvent record;
            o->write_creation_event(record);
            const int sprites = view.get_child_count();
            EXPECT_EQ(objects_after(*client, record), 1u) << uint32_t(record.type);
            EXPECT_GT(view.get_child_count(), sprites) << uint32_t(record.type);
        }
        client->flush_registrations();
        // Once the client updates, the created objects' messages reach the hook. The tombstone's
        // message names the shooter Drawn and an unknown victim.
        client->update(0.0f);
        view.update(0.1f);
        EXPECT_TRUE(messages.has("Drawn [Gun] <Anonymous>"));
        EXPECT_TRUE(messages.has("A challenger appears!"));
    }
    // The session is gone: its objects let go of their sprites, which the manager deletes.
    view.update(0.0f);
    int left = 0;
    for (int i = 0; i < view.get_child_count(); ++i) left += view.get_child(i) != nullptr;
    EXPECT_EQ(left, 0);
    for (CShaderProgram* program : shaders.programs) EXPECT_EQ(program, nullptr);
}

}  // namespace
