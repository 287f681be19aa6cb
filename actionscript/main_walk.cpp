// The main walk: visits the marked records once, sends the emitter its actions and the block
// heads and ends, and writes the few statements it settles itself.
// Loops, switch and for..in are in walk_loops.cpp; functions, with, try, SetTarget and the
// frame and URL actions in walk_scopes.cpp.
#include "actionscript/action_event.h"
#include "actionscript/decompiler.h"
#include "actionscript/jump_passes.h"
#include "actionscript/statement_record.h"
#include "actionscript/token_shapes.h"
#include "actionscript/walk_lines.h"

namespace tarq {

namespace {

// Operands of && and || whose precedence is at or below this value keep parentheses when
// MergeShortCircuitChains joins them.
constexpr int kConditionalBinding = 2;  // "?:", and below it assignments and commas

}  // namespace

// The walk steps over kConsumedActionCode records, so a consumed record is written once at most.
// It also leaves both mark sets, so NearestPipeIf stops finding it.
void ActionDecompiler::ConsumeRecord(int32_t k) {
    DecodedAction* record = RecordAt(k);
    if (!record) return;
    record->code = kConsumedActionCode;
    record->ClearPayload();
    m_pipeIfs.erase(k);
    m_mergedIfs.erase(k);
}

// Keeps m_pipeIfs and m_mergedIfs in step with the record's mark: an index sits in at most one
// set, the one its current mark names.
void ActionDecompiler::SetWalkMark(int32_t k, uint8_t mark) {
    DecodedAction* record = RecordAt(k);
    if (!record) return;
    record->SetBranchMark(mark);
    m_pipeIfs.erase(k);
    m_mergedIfs.erase(k);
    if (mark == kMarkShortCircuit) m_pipeIfs.insert(k);
    if (mark == kMarkMerged) m_mergedIfs.insert(k);
}

// The nearest If marked '|' at or before `from`; with `stopAtMerged` an If marked '_' nearer
// than it ends the search (-1).
int32_t ActionDecompiler::NearestPipeIf(int32_t from, bool stopAtMerged) const {
    auto before = [from](const std::set<int32_t>& set) {
        // upper_bound gives the first element above `from`, so the one before it is the nearest at
        // or before it; -1 when none.
        auto it = set.upper_bound(from);
        return it == set.begin() ? -1 : *std::prev(it);
    };
    const int32_t pipe = before(m_pipeIfs);
    // Example: a '|' If at 4 and a '_' If at 6, searched from 8: the merged one is nearer, so the
    // result is -1.
    if (stopAtMerged && before(m_mergedIfs) > pipe) return -1;
    return pipe;
}

int32_t ActionDecompiler::NearestConditionalElseJumpBefore(int32_t i) {
    for (int32_t k = i - 1; k >= 0; --k) {
        // Each backward step charges the work budget; a spent budget reads as "none found" (-1).
        if (!WorkStep()) return -1;
        const DecodedAction& r = m_records[static_cast<size_t>(k)];
        if (r.code == kActionJump && r.BranchMark() == kMarkConditionalElse) return k;
    }
    return -1;
}

// Always a record-buffer line, counted at the length its composed line will have; unlike
// WriteWalkStatement it has no text-mode branch.
void ActionDecompiler::AppendWalkStatement(std::string_view statement) {
    CountText(ComposedLineLength(FreeStatementFields(statement)));
    m_RecordBuffer.AppendCountedFreeStatement(statement);
}

void ActionDecompiler::WriteWalkStatement(std::string_view statement, std::string_view text) {
    // Mode 0 builds record lines; any other mode writes the text straight into the script.
    if (m_nTextMode == 0) {
        CountText(ComposedLineLength(FreeStatementFields(statement)));
        AppendFreeStatement(statement);
    } else {
        CountText(text.size());
        m_strScriptText += text;
    }
}

// A block code or statement line of the walk: a record line, or its text in text mode.
void ActionDecompiler::WriteWalkLine(std::string_view recordLine, std::string_view text) {
    if (m_nTextMode == 0) {
        CountText(recordLine.size());
        AppendRecordLine(recordLine, -1);
    } else {
        CountText(text.size());
        m_strScriptText += text;
    }
}

void ActionDecompiler::EmitRegisterAssignment(uint8_t reg, bool popForm) {
    // A parameter's register keeps the parameter's name: the store assigns the parameter.
    const bool parameter = m_RegisterNameTable.IsParameter(reg) && !m_RegisterNameTable[reg].empty();
    const std::string name = parameter ? m_RegisterNameTable[reg] : RegisterVariableName(reg);
    // The name is stored even when no value is on the stack, so later reads of the register use
    // it.
    m_RegisterNameTable[reg] = name;
    // With no token there is nothing to assign: only the name is recorded.
    if (m_apszTokens.empty()) return;
    const std::string value = m_apszTokens.back();
    m_apszTokens.pop_back();
    const std::string_view declaration = parameter ? "" : "var ";
    // Outside any ?: in record mode the assignment is a statement of its own.
    if (g_nConditionalDepth == 0 && m_nTextMode == 0) {
        AppendWalkStatement(Joined(declaration, name + " = " + value));
        return;
    }
    // Inside a ?: the pop form becomes a comma expression "name = value," that stays within the
    // conditional. Otherwise it is a full statement ending in ';'. Parameters never get "var".
    const std::string text = popForm && g_nConditionalDepth > 0
                                 ? " " + name + " = " + value + ","
                                 : " " + Joined(declaration, name + " = " + value) + ";";
    CountText(text.size());
    if (m_nTextMode > 0) {
        m_strScriptText += text;
    } else {
        InsertToken(text, -1);
    }
}

// Joins the top tokens `left op right` into one token when `op` is && or || and the '|' If that
// began that chain ends at this record's offset. The If is then marked '_'. Each round leftwards
// wraps its result in parentheses and may start another round.
void ActionDecompiler::MergeShortCircuitChains(int32_t i) {
    const int64_t current = m_records[static_cast<size_t>(i)].offset;
    auto top = [this](int32_t below) -> const std::string& {
        return m_apszTokens[m_apszTokens.size() - 1 - static_cast<size_t>(below)];
    };
    bool repeat = true;
    // A join needs three tokens: left operand, operator, right operand.
    while (repeat && m_apszTokens.size() > 2) {
        if (!WorkStep()) return;
        repeat = false;
        bool merged = false;
        bool stopAll = false;
        std::string lastJoined;
        int32_t search = i - 2;
        while (m_apszTokens.size() > 2) {
            if (!WorkStep()) return;
            if (!IsChainOperator(top(1))) break;
            // After the first join `merged` is set, so a '_' If nearer than the next '|' ends the
            // search.
            const int32_t link = NearestPipeIf(search, merged);
            const DecodedAction* linkRecord = link >= 0 ? RecordAt(link) : nullptr;
            // A '|' If's extra holds the offset where its chain ends; only a chain ending at the
            // current record joins here.
            const bool endsHere = linkRecord && int64_t{linkRecord->extra} == current;
            // With a second chain operator lower on the stack, this round stops without ending the
            // repeats. That happens when the '|' If before `link` has a merged If between them and
            // its own chain ends before this record.
            if (m_apszTokens.size() > 4 && IsChainOperator(top(3)) && endsHere) {
                const int32_t previous = NearestPipeIf(link - 1, false);
                if (previous >= 0) {
                    const auto inner = m_mergedIfs.upper_bound(previous);
                    const bool mergedBetween = inner != m_mergedIfs.end() && *inner < link;
                    if (mergedBetween && int64_t{RecordAt(previous)->extra} < current) break;
                }
            }
            if (!endsHere) {
                // A chain that does not end here stops every further round once the present result
                // is wrapped.
                stopAll = true;
                break;
            }
            SetWalkMark(link, kMarkMerged);
            const size_t n = m_apszTokens.size();
            // An || chain joined just now is the right operand of an &&: it keeps its parentheses.
            if (merged && m_apszTokens[n - 2] == " && " && lastJoined == " || ") {
                m_apszTokens[n - 1] = "(" + m_apszTokens[n - 1] + ")";
            }
            lastJoined = m_apszTokens[n - 2];
            // A conditional or an assignment as an operand of && or || keeps its parentheses.
            int chainPrecedence = BinaryOperatorPrecedence(lastJoined.substr(1, lastJoined.size() - 2));
            for (const size_t k : {n - 3, n - 1}) {
                std::string& operand = m_apszTokens[k];
                const int precedence = OperandPrecedence(operand);
                // Operands that bind no tighter than ?: are parenthesised unless they start with a
                // space. Every other operand lowers the precedence remembered for the joined token
                // to its own, if lower.
                if (precedence <= kConditionalBinding && !operand.starts_with(' ')) {
                    operand = "(" + operand + ")";
                } else {
                    chainPrecedence = std::min(chainPrecedence, precedence);
                }
            }
            std::string joined = m_apszTokens[n - 3] + m_apszTokens[n - 2] + m_apszTokens[n - 1];
            m_apszTokens.resize(n - 3);
            InsertToken(joined, -1);
            if (!m_apszTokens.empty()) RememberPrecedence(m_apszTokens.back(), chainPrecedence);
            merged = true;
            // The next search starts before this link, walking leftwards through the chain.
            search = link - 1;
        }
        if (!merged || m_apszTokens.empty()) break;
        // The chain joined this round becomes one parenthesised operand for the next round.
        m_apszTokens.back() = "(" + m_apszTokens.back() + ")";
        // Another round runs only if no chain failed to end here, and the record at `search` is
        // not an If or is already merged.
        repeat = !stopAll && (!IsRecordIf(search) || RecordAt(search)->BranchMark() == kMarkMerged);
    }
}

// The switch that this block end closes still has a case label to write here.
bool ActionDecompiler::SwitchLabelPending(size_t blockEnd, int64_t offset) const {
    // Open blocks are scanned downward from m_iOpenBlock, capped at the last entry, for the switch
    // whose block-end entry is `blockEnd`.
    for (int32_t s = std::min<int32_t>(m_iOpenBlock, static_cast<int32_t>(m_OpenBlock.size()) - 1); s >= 0; --s) {
        const OpenBlockEntry& e = m_OpenBlock[static_cast<size_t>(s)];
        if (e.blockEndIndex == static_cast<int32_t>(blockEnd)) return LabelPendingAt(e, offset);
    }
    return false;
}

int32_t ActionDecompiler::CloseBlocks(int32_t i) {
    const size_t examined = m_pBlockEnds.size();
    for (size_t k = examined; k-- > 0;) {
        // Closing a block may pop entries above k; k is moved back to the top and the loop's
        // decrement reads the new top.
        if (k >= m_pBlockEnds.size()) {
            k = m_pBlockEnds.size();  // the entries above the stack's top are gone
            continue;
        }
        // Nothing at or below k ends here, and nothing there changes unless something closes.
        if (m_pBlockEnds.LowestUpTo(k) > i) break;
        if (m_pBlockEnds[k].recordIndex > i) continue;
        const BlockEndKind kind = m_pBlockEnds[k].kind;
        // A switch with a case label still due at this offset stays open, and the whole close
        // stops here with it.
        if (kind == kBlockEndSwitch && SwitchLabelPending(k, m_records[static_cast<size_t>(i)].offset)) break;
        // The list is a stack: a closed entry drops its top, nested or not.
        m_pBlockEnds.pop_back();
        if (kind >= kBlockEndClause && kind <= kBlockEndStatement) {
            // CloseTryPart may return another record index. The walk resumes there, and the
            // entries not yet examined wait for the next call.
            const int32_t next = CloseTryPart(i, kind);
            // A typed catch clause was read: the walk goes on behind it.
            if (next != i) return next;
        } else if (kind == kBlockEndForLoop) {
            // The update is moved into the head before the closing brace is sent as a while block
            // end.
            MoveUpdateIntoHead();
            EmitAction(ActionEvent::BlockEnd(kBlockEndWhile));
            CloseForLoop();
        } else if (kind == kBlockEndConditional) {
            EmitAction(ActionEvent::ConditionalEnd());
            // Matches the increment WalkIf makes for a '?' If, so EmitRegisterAssignment's comma
            // form applies only inside open conditionals.
            --g_nConditionalDepth;
        } else if (kind == kBlockEndRegisterLiteral) {
            CloseRegisterLiteral(i);
        } else if (kind == kBlockEndStoreRegister) {
            DecodedAction& r = m_records[static_cast<size_t>(i)];
            // The branch's value is assigned to the register of a StoreRegister at the block end.
            // The record is consumed so the walk does not handle it a second time.
            if (r.code == kActionStoreRegister && !m_apszTokens.empty()) {
                EmitRegisterAssignment(PayloadByte(r, 0), false);
                ConsumeRecord(i);
            }
            EmitAction(ActionEvent::BlockEnd(kBlockEndIf));
        } else {
            EmitAction(ActionEvent::BlockEnd(kind));
            // A literal that ends an || or && chain joins it now that it is a value.
            if (kind == kBlockEndLiteral && m_apszTokens.size() > 2) MergeShortCircuitChains(i);
            if (kind == kBlockEndFunction && !m_FunctionStack.empty()) {
                FunctionEntry& ended = m_FunctionStack.back();
                // A function's end restores the register names of the scope around it, and the
                // name of the register the function was stored to.
                if (ended.ownsRegisters) m_RegisterNameTable.Leave(std::move(ended.enclosingRegisters));
                if (ended.storedRegister >= 0) {
                    m_RegisterNameTable[static_cast<size_t>(ended.storedRegister)] = std::move(ended.storedTo);
                }
                m_FunctionStack.pop_back();
            }
            if (kind == kBlockEndForIn && m_nOpenForIns > 0) --m_nOpenForIns;
        }
    }
    // Returning `i` itself tells RunMainWalk to go on handling this record.
    return i;
}

int32_t ActionDecompiler::WalkIf(int32_t i) {
    DecodedAction& r = m_records[static_cast<size_t>(i)];
    // An If after a Not with no operand on the stack sends nothing and is stepped over.
    if (i > 0 && CodeAt(i - 1) == kActionNot && m_apszTokens.empty()) return i + 1;
    const bool afterNot = i > 0 && CodeAt(i - 1) == kActionNot;
    // Without a Not the If leaves the body when its condition holds: the body runs when it fails.
    const HeadForm head = afterNot ? kHeadPlain : kNegatedHead;
    switch (r.BranchMark()) {
        case kMarkDoWhile:
            // A backward If loops while its condition holds; a Not before it is the condition's
            // own, already read into it.
            if (WalkBottomTestEnd(i, false)) break;
            EmitAction(ActionEvent::DoWhileEnd());
            break;
        case kMarkShortCircuit:
            // The If jumps past the right operand when its test holds. After a Not that happens
            // when the left operand is false, which is &&; without a Not it is ||.
            // m_aPendingBranches records 1 for && and 0 for ||.
            InsertToken(afterNot ? " && " : " || ", -1);
            m_aPendingBranches.push_back(afterNot ? 1 : 0);
            ++m_nPendingBranches;
            m_bDupSeen = 0;
            break;
        case kMarkElseIf:
        case kMarkElseIfStore: EmitAction(ActionEvent::ConditionHead(head, kHeadElseIf)); break;
        case kMarkIf:
        case kMarkIfStore: {
            // The body ends at the record whose offset is the If's extra, searched after the If;
            // without one nothing is sent. The store variant makes CloseBlocks write the register
            // assignment there.
            const int32_t end = FindRecordAtOffset(m_records, r.extra, int64_t{i} + 1);
            if (end < 0) break;
            EmitAction(ActionEvent::ConditionHead(head, kHeadIf));
            m_pBlockEnds.push_back({end, r.BranchMark() == kMarkIf ? kBlockEndIf : kBlockEndStoreRegister});
            break;
        }
        case kMarkWhile: {
            // The for-loop readings are tried first; a plain while head is sent only when neither
            // recognises the loop.
            if (WalkForLoopHead(i, !afterNot) || WalkUpdateAtEndForHead(i, !afterNot)) break;
            EmitAction(ActionEvent::ConditionHead(head, kHeadWhile));
            const int32_t end = FindRecordAtOffset(m_records, r.target, int64_t{i} + 1);
            // A forward If leaves the loop at its target, which ends the body; with no such record
            // the body runs to the end of the list.
            m_pBlockEnds.push_back({end < 0 ? static_cast<int32_t>(m_records.size()) : end, kBlockEndWhile});
            break;
        }
        case kMarkConditional: {
            // Inside a function with a return register, "c ? return-jump" is an if that returns.
            const int32_t elseStart = FindRecordAtOffset(m_records, r.target, int64_t{i} + 1);
            const DecodedAction* before = elseStart > 0 ? RecordAt(elseStart - 1) : nullptr;
            // The conditional is read as an if whose branch returns in one case. The record before
            // the else part must be a Jump to a return store. The innermost open block must also
            // end before that store's offset. The Jump then becomes a return, and an if block runs
            // up to the else part.
            if (!m_pBlockEnds.empty() && before && before->code == kActionJump && ReturnStoreAt(before->target)) {
                const DecodedAction* top = RecordAt(m_pBlockEnds.back().recordIndex);
                if (top && int64_t{top->offset} < int64_t{before->target}) {
                    TurnJumpIntoReturn(elseStart - 1);
                    SetWalkMark(i, kMarkIf);
                    EmitAction(ActionEvent::ConditionHead(kHeadPlain, kHeadIf));
                    m_pBlockEnds.push_back({elseStart, kBlockEndIf});
                    break;
                }
            }
            InsertToken(" ? ", -1);
            // Counted so CloseBlocks can end it with a ConditionalEnd, and so register stores
            // inside it take the comma form.
            ++g_nConditionalDepth;
            break;
        }
        default: break;  // other marks send nothing
    }
    return i + 1;
}

int32_t ActionDecompiler::WalkJump(int32_t i) {
    m_bJumpAction = 1;
    DecodedAction& r = m_records[static_cast<size_t>(i)];
    // The distance counts from the end of the Jump's five bytes (code, length, two-byte offset): a
    // Jump to the next record gives 0.
    const int64_t distance = int64_t{r.target} - int64_t{r.offset} - 5;
    const uint8_t mark = r.BranchMark();
    // An unmarked or folded Jump is checked here. It must skip exactly the next 4 bytes: a
    // one-byte Push whose byte is 3, followed by a StoreRegister, after a value action that is not
    // CallFunction. The Push is then consumed and the Jump sends nothing.
    if (distance == 4 && (mark == 0 || mark == kMarkFolded) && i > 0) {
        const DecodedAction* push = RecordAt(int64_t{i} + 1);
        const uint8_t before = CodeAt(i - 1);
        if (push && push->code == kActionPush && push->payloadLength == 1 && PayloadByte(*push, 0) == 3 &&
            CodeAt(int64_t{i} + 2) == kActionStoreRegister && IsValueActionCode(before) &&
            before != kActionCallFunction) {
            ConsumeRecord(i + 1);
            return i + 1;
        }
    }
    switch (mark) {
        case 0: {
            // The try part's last Jump, towards the end of its catch part, is no statement; any
            // other Jump there is a break (of a switch that ends with the try or catch part).
            const DecodedAction* next = RecordAt(int64_t{i} + 1);
            // The try part's last Jump goes to the catch part's end and is followed by the record
            // at the try part's end.
            const bool leavesTry = !m_TryContext.empty() && int64_t{r.target} == m_TryContext.back().catchEnd &&
                                   next && int64_t{next->offset} == m_TryContext.back().tryEnd;
            // A zero distance goes nowhere and sends nothing, and only a two-byte payload carries
            // a distance.
            if (!leavesTry && distance != 0 && r.payloadLength == 2) {
                EmitAction(ActionEvent::Jump(static_cast<int32_t>(distance)));
            }
            break;
        }
        case kMarkBreak: WriteWalkLine(BlockCodeLine(kBlockBreak), " break;"); break;
        case kMarkContinue: WriteWalkLine(BlockCodeLine(kBlockContinue), " continue;"); break;
        case kMarkReturn: WriteWalkStatement("return", " return;"); break;
        case kMarkForEntry: WalkForLoopEntry(i); break;
        case kMarkTestEntry: WalkBottomTestEntry(i); break;
        case kMarkConditionalElse: {
            const int32_t elseStart = FindRecordAtOffset(m_records, r.target, int64_t{i} + 1);
            if (elseStart < 0) break;
            InsertToken(" : ", -1);
            m_pBlockEnds.push_back({elseStart, kBlockEndConditional});
            m_bConditionalElse = 1;
            break;
        }
        case kMarkElse:
            if (m_pBlockEnds.empty()) break;
            if (m_pBlockEnds.back().kind == kBlockEndIf) {
                WriteWalkLine(BlockCodeLine(kBlockElse), " } else {");
            } else if (m_pBlockEnds.back().kind == kBlockEndSwitch && PayloadU16(r, 0) == 0) {
                WriteWalkLine(BlockCodeLine(kBlockBreak), " break;");
            }
            break;
        case kMarkBranchStore:
        case kMarkElseStore: {
            // The branch's value is assigned to the register of the StoreRegister at the Jump's
            // target. An else store then also opens the else part.
            const int32_t store = FindRecordAtOffset(m_records, r.target, int64_t{i} + 1);
            if (store >= 0 && CodeAt(store) == kActionStoreRegister && !m_apszTokens.empty()) {
                EmitRegisterAssignment(PayloadByte(m_records[static_cast<size_t>(store)], 0), false);
            }
            if (mark == kMarkElseStore) WriteWalkLine(BlockCodeLine(kBlockElse), " } else {");
            break;
        }
        default: break;
    }
    return i + 1;
}

int32_t ActionDecompiler::WalkRecord(int32_t i) {
    const uint8_t code = m_records[static_cast<size_t>(i)].code;
    switch (code) {
        case kActionConstantPool: WalkConstantPool(i); return i + 1;
        case kActionPush: return WalkPush(i);
        case kActionGreater:
        case kActionLess2:
        case kActionLess:
        case kActionEquals2:
        case kActionEquals:
        case kActionStringEquals:
        case kActionStringLess:
        case kActionStringGreater: return WalkComparison(i);
        case kActionStrictEquals: return WalkStrictEquals(i);
        case kActionJump: return WalkJump(i);
        case kActionIf: return WalkIf(i);
        case kActionGotoFrame:
        case kActionGotoFrame2:
        case kActionGoToLabel:
        case kActionGetUrl:
        case kActionGetUrl2:
        case kActionWaitForFrame:
        case kActionWaitForFrame2: return WalkFrameAction(i);
        case kActionWith: return WalkWith(i);
        case kActionSetTarget: return WalkSetTarget(i);
        case kActionDefineFunction2:
        case kActionDefineFunction: return WalkDefineFunction(i);
        case kActionTry: return WalkTry(i);
        default: break;
    }
    // Codes outside this set and outside the switch above are stepped over with nothing written.
    const bool defaultSet = (code >= kActionNextFrame && code <= kActionStringExtract && code != kActionEquals &&
                             code != kActionLess && code != kActionStringEquals) ||
                            code == kActionPop || code == kActionToInteger || code == 0x19 ||
                            code == kActionGetVariable || code == kActionSetVariable ||
                            (code >= kActionSetTarget2 && code <= kActionEndDrag) || code == kActionThrow ||
                            code == kActionCastOp || code == kActionImplementsOp ||
                            (code >= kActionRandomNumber && code <= kActionMbAsciiToChar) ||
                            (code >= kActionDelete && code <= kActionInitObject) ||
                            (code >= kActionTypeOf && code <= kActionEnumerate2 && code != kActionLess2 &&
                             code != kActionEquals2) ||
                            (code >= kActionBitAnd && code <= kActionBitURShift) || code == kActionExtends ||
                            code == kActionStoreRegister || code == kActionCall;
    if (defaultSet) return WalkDefaultAction(i);
    return i + 1;
}

void ActionDecompiler::RunMainWalk() {
    const int32_t n = static_cast<int32_t>(m_records.size());
    // The walk indexes are built before the first record is visited.
    BuildWalkIndexes();
    int32_t i = 0;
    uint32_t untilProgress = 0;
    while (i < n && WorkStep()) {
        // Owed openings are paid before any step that cannot let them wait.
        m_bOpeningsMayWait = StepLetsOpeningsWait(i);
        if (!m_bOpeningsMayWait && m_owedOpenings.count > 0) PayOwedOpenings();
        // Only a step that pushes or joins operands leaves the remembered bindings to the
        // combiner alone; they are forgotten before any other step and after it.
        if (!m_bOpeningsMayWait || m_bStepForeignToJoins) ForgetJoinedPrecedence();
        m_bStepForeignToJoins = !m_bOpeningsMayWait;
        // These calls do nothing on most records (no long token stack, no block ending here, no
        // backward If in the script); the checks spare the calls there.
        if (m_apszTokens.size() > 2) MergeShortCircuitChains(i);
        if (!m_pBlockEnds.empty() && m_pBlockEnds.LowestUpTo(m_pBlockEnds.size() - 1) <= i) {
            // A different index comes only from a try part; the walk moves there without handling
            // record i.
            if (const int32_t next = CloseBlocks(i); next != i) {
                i = next;
                continue;
            }
        }
        if (WorkStopped()) break;
        if (!m_backwardIfs.empty()) WalkDoWhileHead(i);
        bool restart = false;
        if (m_iOpenBlock >= 0) {
            const int32_t next = WalkSwitchBookkeeping(i, restart);
            // A positive restart moves the walk past the case-ending Jump; otherwise `next` is the
            // next case's test.
            if (restart && next > i) {  // a case-ending Jump: the loop tail
                i = next;
                if (i < n) m_nActionStart = m_records[static_cast<size_t>(i)].offset;
                continue;
            }
            i = next;  // the next case's test, read before its body
        }
        // The open for..in's head record is sent as its event, unless it is consumed or the list's
        // End.
        if (!m_ForInStack.empty() && m_ForInStack.back().headRecord == i && CodeAt(i) != kConsumedActionCode &&
            CodeAt(i) != kActionEnd) {
            WalkForInEvent(i);
            ++i;
            if (i < n) m_nActionStart = m_records[static_cast<size_t>(i)].offset;
            continue;
        }
        if (WorkStopped()) break;
        const DecodedAction& r = m_records[static_cast<size_t>(i)];
        // The output position where the update begins is taken once, when the walk first reaches
        // the update's offset.
        if (!m_ForLoops.empty() && m_ForLoops.back().updateFrom == int64_t{r.offset} &&
            m_ForLoops.back().updateStart == std::string::npos) {
            m_ForLoops.back().updateStart = m_strScriptText.size();
            m_ForLoops.back().incrementEnds.clear();
        }
        // The bar moves by blocks of records: a call per record cost more than the bar shows.
        if (m_pHost && untilProgress-- == 0) {
            untilProgress = kRecordsPerCallback - 1;
            m_pHost->StepProgress(static_cast<int32_t>(r.offset));
        }
        // Cleared before each record; WalkJump sets it again for a Jump.
        m_bJumpAction = 0;
        if (r.code == kActionEnd) break;
        if (r.code == kConsumedActionCode) {
            ++i;
        } else {
            const uint32_t linesBefore = m_RecordBuffer.m_nRecordLines;
            const size_t textBefore = m_strScriptText.size();
            const int32_t handled = i;
            // Every handler moves on by at least one record, so the walk ends.
            i = std::max(i + 1, WalkRecord(i));
            // m_lastWrite keeps the records and the output span of the last step that wrote a line
            // or text.
            if (m_RecordBuffer.m_nRecordLines != linesBefore || m_strScriptText.size() != textBefore) {
                m_lastWrite = {handled, i, linesBefore, m_RecordBuffer.m_nRecordLines, textBefore, m_strScriptText.size()};
                // While a for loop's head is unwritten, or its update is being read, the output
                // end of each writing step is kept.
                if (!m_ForLoops.empty() &&
                    (!m_ForLoops.back().headWritten || m_ForLoops.back().updateStart != std::string::npos)) {
                    m_ForLoops.back().incrementEnds.push_back(m_strScriptText.size());
                }
            }
        }
        if (i < n) m_nActionStart = m_records[static_cast<size_t>(i)].offset;
    }
    m_bOpeningsMayWait = false;
    // Openings still owed are paid once the walk stops, whether it ran out of records or of
    // budget.
    PayOwedOpenings();
    // An open tell target, or a script that began with SetTarget2, gets an empty Constant and
    // TellTarget pair sent at the end, unless the budget ran out.
    if (!WorkStopped() && (m_bTellTargetOpen || m_bStartsWithSetTarget2)) {
        EmitAction(ActionEvent::Constant({}));
        EmitAction(ActionEvent::TellTarget({}));
    }
}

}  // namespace tarq
