-- A watch database as Cartolan's third watch release wrote it (schema version 3): watch ids
-- never reused. Watch 1 has two runs and a third that reached no service; watch 2 was removed;
-- watch 3 follows a shop that prices in pounds, kept then as text only.
CREATE TABLE runs(id INTEGER PRIMARY KEY, watch_id INTEGER NOT NULL REFERENCES watches(id) ON DELETE CASCADE, ran_at INTEGER NOT NULL, summary TEXT NOT NULL, offer_count INTEGER NOT NULL, lowest_cents INTEGER);
CREATE TABLE offers(id INTEGER PRIMARY KEY, watch_id INTEGER NOT NULL REFERENCES watches(id) ON DELETE CASCADE, link TEXT NOT NULL, item TEXT NOT NULL, vendor TEXT NOT NULL, vendor_link TEXT NOT NULL, first_run_id INTEGER NOT NULL, UNIQUE(watch_id, link));
CREATE TABLE observations(run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, offer_id INTEGER NOT NULL, price_text TEXT NOT NULL, price_cents INTEGER, position INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(run_id, offer_id)) WITHOUT ROWID;
CREATE TABLE alerts(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, kind TEXT NOT NULL, text TEXT NOT NULL, shown INTEGER NOT NULL DEFAULT 0);
CREATE INDEX alerts_by_run ON alerts(run_id);
CREATE INDEX alerts_unshown ON alerts(shown) WHERE shown = 0;
CREATE TABLE IF NOT EXISTS "watches"(id INTEGER PRIMARY KEY AUTOINCREMENT, category TEXT NOT NULL, keywords TEXT NOT NULL, every_seconds INTEGER NOT NULL, created_at INTEGER NOT NULL, below_cents INTEGER);
CREATE INDEX runs_by_watch ON runs(watch_id);
INSERT INTO watches VALUES(1, 'Toys', 'red truck', 86400, 1767225600, NULL);
INSERT INTO watches VALUES(3, 'Toys', 'tin drum', 86400, 1767225600, 1000);
UPDATE sqlite_sequence SET seq = 3 WHERE name = 'watches';
INSERT INTO runs VALUES(1, 1, 1767268800, '2 offers, 4 of 4 services answered', 2, 799);
INSERT INTO runs VALUES(2, 1, 1767355200, '2 offers, 4 of 4 services answered', 2, 759);
INSERT INTO runs VALUES(3, 1, 1767441600, '0 offers, 0 of 4 services answered', 0, NULL);
INSERT INTO runs VALUES(4, 3, 1767441600, '1 offer, 5 of 5 services answered', 1, NULL);
INSERT INTO offers VALUES(1, 1, 'http://a.example/1', 'Red Pickup', 'Puddle Jump Toys', 'http://a.example/', 1);
INSERT INTO offers VALUES(2, 1, 'http://b.example/2', 'Red Dump Truck', 'Kite and Kazoo', 'http://b.example/', 1);
INSERT INTO offers VALUES(3, 3, 'http://c.example/3', 'Tin Drum', 'Marble Arch Toys', 'http://c.example/', 4);
INSERT INTO observations VALUES(1, 1, '7.99', 799, 0);
INSERT INTO observations VALUES(1, 2, 'Call for price', NULL, 1);
INSERT INTO observations VALUES(2, 1, '$7.59', 759, 1);
INSERT INTO observations VALUES(2, 2, '29.99', 2999, 0);
INSERT INTO observations VALUES(4, 3, '11.05 GBP', NULL, 0);
INSERT INTO alerts VALUES(1, 2, 'new-lowest', 'New lowest price: Red Pickup at Puddle Jump Toys for $7.59 (lowest before: $7.99)', 1);
PRAGMA user_version = 3;
