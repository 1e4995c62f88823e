-- Track database: the selectable procedures that the a-priori loading calls.

set term ^ ;

-- Every way with its start and end: the first start and the last end of
-- the way's track-distance sections, and the first start and last end date
-- of the periods that hold them.
create procedure GET_WAY_COORD_DP
returns (adm_way_id integer, start_km integer, start_m double precision,
         end_km integer, end_m double precision, start_date date, end_date date)
as
  declare period_id integer;
  declare period_start date;
  declare period_end date;
  declare has_sections smallint;
  declare s_km integer;
  declare s_m double precision;
  declare e_km integer;
  declare e_m double precision;
begin
  -- Period by period and section by section through their indexes: one
  -- lookup per way, however many ways the database holds.
  for select w.id from adm_way w order by w.id into :adm_way_id do
  begin
    start_km = null;
    end_km = null;
    start_date = null;
    end_date = null;
    for select p.id, p.start_date, p.end_date from tpl_dist_section_period p
      where p.adm_way_id = :adm_way_id
      into :period_id, :period_start, :period_end do
    begin
      has_sections = 0;
      for select s.start_km, s.start_m, s.end_km, s.end_m from tpl_dist_section s
        where s.tpl_dist_section_period_id = :period_id
        into :s_km, :s_m, :e_km, :e_m do
      begin
        has_sections = 1;
        if (start_km is null or s_km < start_km or (s_km = start_km and s_m < start_m)) then
        begin
          start_km = s_km;
          start_m = s_m;
        end
        if (end_km is null or e_km > end_km or (e_km = end_km and e_m > end_m)) then
        begin
          end_km = e_km;
          end_m = e_m;
        end
      end
      if (has_sections = 1) then
      begin
        if (start_date is null or period_start < start_date) then
          start_date = period_start;
        if (end_date is null or period_end > end_date) then
          end_date = period_end;
      end
    end
    if (start_km is not null and end_km is not null) then
      suspend;
  end
end^

-- The date of the way's latest measured ride; one row, NULL when none.
create procedure get_last_date_comp (way_id integer)
returns (date_comp timestamp)
as
begin
  select max(t.date_trail) from msr_trail t where t.adm_way_id = :way_id
    into :date_comp;
  suspend;
end^

-- Speeds by order on a date, with the ends as absolute coordinates. The
-- absolute coordinate follows the km list of the loader: regular kms of
-- srv_options.default_km_length metres (1000 without a row) from metre 1,
-- the last km as long as the way's end metres, and the way's non-standard
-- kms of that date with their own first metre and length; a metre outside
-- its km is taken at the km's nearer end. The second argument chooses the
-- speed set: 0 the set of the later instruction, 1 the usual one.
create procedure GET_SPEEDS_SECTIONS (way_id integer, instruction smallint,
                                      on_date date)
returns (speed1 integer, speed2 integer, speed3 integer, speed4 integer,
         speed5 integer, speed6 integer, speed7 integer, speed8 integer,
         speed9 integer, speed10 integer, speed11 integer, speed12 integer,
         speed13 integer, start_abs double precision, end_abs double precision)
as
  declare first_km integer;
  declare first_m double precision;
  declare last_km integer;
  declare last_m double precision;
  declare km_length integer;
  declare first_start integer;
  declare s_km integer;
  declare s_m double precision;
  declare e_km integer;
  declare e_m double precision;

  -- Absolute coordinate of metre m of km k. A non-standard km of the date
  -- gives its own first metre and length (start 0 read as 1; its stated
  -- length wins where end - start disagrees with it by more than 1 m); the
  -- last row of a km counts.
  declare function abs_coord (way_id integer, on_date date, k integer,
                              m double precision, first_km integer,
                              first_start integer, last_km integer,
                              last_m double precision, km_length integer)
  returns double precision
  as
    declare base double precision;
    declare len double precision;
    declare first_metre double precision;
    declare correction double precision;
  begin
    -- Base of km k: the first km's base and the lengths of the kms before.
    correction = null;
    select sum(iif(abs(t.end_m - t.len - iif(t.start_m = 0 and t.end_m <> 0, 1, t.start_m)) > 1,
                   t.len, t.end_m - iif(t.start_m = 0 and t.end_m <> 0, 1, t.start_m)) - :km_length)
      from tpl_nst_km t inner join tpl_nst_km_period p on t.tpl_nst_km_period_id = p.id
      where p.adm_way_id = :way_id and p.start_date <= :on_date and p.end_date >= :on_date
        and t.km >= :first_km and t.km < :k and t.km < :last_km
        and not exists (select 1 from tpl_nst_km t2
                        where t2.tpl_nst_km_period_id = t.tpl_nst_km_period_id
                          and t2.km = t.km and t2.id > t.id)
      into :correction;
    base = first_km * 1000 + first_start + (k - first_km) * km_length + coalesce(correction, 0);
    len = iif(k = last_km, last_m, km_length);
    first_metre = 1;
    select first 1 iif(t.start_m = 0 and t.end_m <> 0, 1, t.start_m),
           iif(abs(t.end_m - t.len - iif(t.start_m = 0 and t.end_m <> 0, 1, t.start_m)) > 1,
               t.len, t.end_m - iif(t.start_m = 0 and t.end_m <> 0, 1, t.start_m))
      from tpl_nst_km t inner join tpl_nst_km_period p on t.tpl_nst_km_period_id = p.id
      where p.adm_way_id = :way_id and p.start_date <= :on_date and p.end_date >= :on_date
        and t.km = :k and t.km >= :first_km and t.km <= :last_km
      order by t.id desc
      into :first_metre, :len;
    if (m < first_metre) then
      return base;
    if (m > first_metre + len) then
      return base + len;
    return base + m - first_metre;
  end
begin
  km_length = 1000;
  select first 1 o.default_km_length from srv_options o into :km_length;
  select g.start_km, g.start_m, g.end_km, g.end_m from GET_WAY_COORD_DP g
    where g.adm_way_id = :way_id into :first_km, :first_m, :last_km, :last_m;
  if (first_km is null) then
    exit;
  -- The last km exists only when the way ends inside it.
  if (last_m <= 0) then
  begin
    last_km = last_km - 1;
    last_m = km_length;
  end
  first_start = 1;
  select first 1 iif(t.start_m = 0 and t.end_m <> 0, 1, t.start_m)
    from tpl_nst_km t inner join tpl_nst_km_period p on t.tpl_nst_km_period_id = p.id
    where p.adm_way_id = :way_id and p.start_date <= :on_date and p.end_date >= :on_date
      and t.km = :first_km
    order by t.id desc
    into :first_start;
  for select t.speed1, t.speed2, t.speed3, t.speed4, t.speed5, t.speed6, t.speed7,
             t.speed8, t.speed9, t.speed10, t.speed11, t.speed12, t.speed13,
             t.start_km, t.start_m, t.end_km, t.end_m
    from apr_speed t inner join apr_speed_period p on t.apr_speed_period_id = p.id
    where p.adm_way_id = :way_id and p.start_date <= :on_date and p.end_date >= :on_date
      and t.instruction = :instruction
    order by t.start_km, t.start_m
    into :speed1, :speed2, :speed3, :speed4, :speed5, :speed6, :speed7,
         :speed8, :speed9, :speed10, :speed11, :speed12, :speed13,
         :s_km, :s_m, :e_km, :e_m do
  begin
    start_abs = abs_coord(:way_id, :on_date, :s_km, :s_m, :first_km, :first_start,
                          :last_km, :last_m, :km_length);
    end_abs = abs_coord(:way_id, :on_date, :e_km, :e_m, :first_km, :first_start,
                        :last_km, :last_m, :km_length);
    suspend;
  end
end^

-- The repair projects of a way, one section each.
create procedure get_repair_sections (way_id integer)
returns (repair_id integer, start_km integer, start_m double precision,
         end_km integer, end_m double precision)
as
begin
  for select r.id, r.start_km, r.start_m, r.end_km, r.end_m
    from repair_project r where r.adm_way_id = :way_id
    order by r.start_km, r.start_m
    into :repair_id, :start_km, :start_m, :end_km, :end_m do
    suspend;
end^

-- Browsing the track database.

-- Every way in every period of its distance sections: the first start and
-- last end of the period's sections.
create procedure GET_WAY_COORD_DATE_PERIOD
returns (adm_way_id integer, start_km integer, start_m double precision,
         end_km integer, end_m double precision, start_date date, end_date date)
as
  declare period_id integer;
begin
  for select p.id, p.adm_way_id, p.start_date, p.end_date from tpl_dist_section_period p
    where exists (select 1 from tpl_dist_section s where s.tpl_dist_section_period_id = p.id)
    order by p.adm_way_id, p.start_date
    into :period_id, :adm_way_id, :start_date, :end_date do
  begin
    select first 1 s.start_km, s.start_m from tpl_dist_section s
      where s.tpl_dist_section_period_id = :period_id
      order by s.start_km, s.start_m into :start_km, :start_m;
    select first 1 s.end_km, s.end_m from tpl_dist_section s
      where s.tpl_dist_section_period_id = :period_id
      order by s.end_km desc, s.end_m desc into :end_km, :end_m;
    suspend;
  end
end^

-- Every way on every road that its distance sections reach: the first
-- start and last end of the sections of that road's distances, and the
-- first start and last end date of the periods that hold them.
create procedure GET_WAY_ROAD_COORD_DP
returns (adm_way_id integer, adm_road_id integer, start_km integer,
         start_m double precision, end_km integer, end_m double precision,
         start_date date, end_date date)
as
begin
  for select distinct p.adm_way_id, n.adm_road_id
    from tpl_dist_section s
    inner join tpl_dist_section_period p on s.tpl_dist_section_period_id = p.id
    inner join adm_distantion d on d.id = s.adm_distantion_id
    inner join adm_nod n on n.id = d.adm_nod_id
    order by 1, 2
    into :adm_way_id, :adm_road_id do
  begin
    select first 1 s.start_km, s.start_m from tpl_dist_section s
      inner join tpl_dist_section_period p on s.tpl_dist_section_period_id = p.id
      inner join adm_distantion d on d.id = s.adm_distantion_id
      inner join adm_nod n on n.id = d.adm_nod_id
      where p.adm_way_id = :adm_way_id and n.adm_road_id = :adm_road_id
      order by s.start_km, s.start_m into :start_km, :start_m;
    select first 1 s.end_km, s.end_m from tpl_dist_section s
      inner join tpl_dist_section_period p on s.tpl_dist_section_period_id = p.id
      inner join adm_distantion d on d.id = s.adm_distantion_id
      inner join adm_nod n on n.id = d.adm_nod_id
      where p.adm_way_id = :adm_way_id and n.adm_road_id = :adm_road_id
      order by s.end_km desc, s.end_m desc into :end_km, :end_m;
    select min(p.start_date), max(p.end_date) from tpl_dist_section_period p
      where p.adm_way_id = :adm_way_id
        and exists (select 1 from tpl_dist_section s
                    inner join adm_distantion d on d.id = s.adm_distantion_id
                    inner join adm_nod n on n.id = d.adm_nod_id
                    where s.tpl_dist_section_period_id = p.id and n.adm_road_id = :adm_road_id)
      into :start_date, :end_date;
    suspend;
  end
end^

-- The absolute coordinate of a way coordinate on a date, counting every km
-- as srv_options.default_km_length metres (1000 without a row).
create procedure get_abscoord_fast (way_id integer, km integer, m double precision,
                                    on_date date)
returns (abscoord double precision)
as
  declare km_length integer;
begin
  km_length = 1000;
  select first 1 o.default_km_length from srv_options o into :km_length;
  abscoord = km * km_length + m;
  suspend;
end^

-- The way coordinate of an absolute coordinate; the inverse of
-- get_abscoord_fast, metres truncated.
create procedure get_realcoord_fast (way_id integer, abscoord double precision,
                                     on_date date)
returns (km integer, m integer)
as
  declare km_length integer;
begin
  km_length = 1000;
  select first 1 o.default_km_length from srv_options o into :km_length;
  km = floor(abscoord / km_length);
  m = floor(abscoord - km * km_length);
  suspend;
end^

set term ; ^

grant execute on procedure GET_WAY_COORD_DP to public;
grant execute on procedure get_last_date_comp to public;
grant execute on procedure GET_SPEEDS_SECTIONS to public;
grant execute on procedure get_repair_sections to public;
grant execute on procedure GET_WAY_COORD_DATE_PERIOD to public;
grant execute on procedure GET_WAY_ROAD_COORD_DP to public;
grant execute on procedure get_abscoord_fast to public;
grant execute on procedure get_realcoord_fast to public;
