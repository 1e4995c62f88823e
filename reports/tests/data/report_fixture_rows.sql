-- Rows of the report builder's tests: a master with a name holding a quote,
-- details keyed by id and by name, BLOBs of three types, an empty and a NULL
-- one, and a series for the charts.
insert into rep_master values (1, 'Alpha');
insert into rep_master values (2, 'O''Brien');
insert into rep_master values (3, 'Gamma');
insert into rep_detail values (1, 'Alpha', 'a1');
insert into rep_detail values (1, 'Alpha', 'a2');
insert into rep_detail values (2, 'O''Brien', 'b1');
insert into rep_blob values (1, 'image/png', x'89504E470D0A1A0A00');
insert into rep_blob values (2, 'image/jpeg', x'FFD8FFE0');
insert into rep_blob values (3, 'application/octet-stream', x'010203');
insert into rep_blob values (4, 'image/png', x'');
insert into rep_blob values (5, 'image/png', null);
insert into rep_blob values (6, '../x', x'AABB');
insert into rep_chart values (0, 1);
insert into rep_chart values (1, 3);
insert into rep_chart values (2, 2);
insert into rep_chart values (3, 5);
insert into rep_chart values (4, 4);
