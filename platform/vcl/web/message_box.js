// The web backend's message boxes: modal <dialog>s in the page, each named by its
// caption (#sv-message-N-caption) and described by its text (#sv-message-N-text).
// The C prototype is in imports.h; the window's script is library.js.
mergeInto(LibraryManager.library, {
  $SorvantaMessageBox: {
    count: 1,
    // A modal message box: the caption names it, the text describes it; the
    // first button is the default, Esc gives the last ('No', or 'OK').
    show: function(text, caption, yesNo, error) {
      const dialog = document.createElement('dialog');
      dialog.className = 'sv-message';
      const id = 'sv-message-' + SorvantaMessageBox.count++;
      const heading = document.createElement('h2');
      heading.id = id + '-caption';
      heading.textContent = caption;
      const body = document.createElement('div');
      body.className = 'sv-message-body';
      if (error) {
        const icon = document.createElement('span');
        icon.className = 'sv-icon-error';
        icon.setAttribute('role', 'img');
        icon.setAttribute('aria-label', 'Error');
        body.appendChild(icon);
      }
      const words = document.createElement('p');
      words.id = id + '-text';
      words.textContent = text;
      body.appendChild(words);
      dialog.setAttribute('aria-labelledby', heading.id);
      dialog.setAttribute('aria-describedby', words.id);
      const buttons = document.createElement('div');
      buttons.className = 'sv-message-buttons';
      const choices = yesNo ? [['Yes', {{{ SorvantaAnswerYes }}}], ['No', {{{ SorvantaAnswerNo }}}]]
                            : [['OK', {{{ SorvantaAnswerOk }}}]];
      dialog.append(heading, body, buttons);
      return new Promise(function(resolve) {
        let answer = choices[choices.length - 1][1];
        choices.forEach(function(choice) {
          const button = document.createElement('button');
          button.type = 'button';
          button.textContent = choice[0];
          button.addEventListener('click', function() {
            answer = choice[1];
            dialog.close();
          });
          buttons.appendChild(button);
        });
        // Esc: the browser cancels the dialog, which closes it with the last answer.
        dialog.addEventListener('close', function() {
          dialog.remove();
          resolve(answer);
        });
        document.body.appendChild(dialog);
        dialog.showModal();
        buttons.firstChild.focus();
      });
    },
  },

  // int sorvanta_message_box(const char16_t* text, const char16_t* caption, int yesNo, int error);  waits
  sorvanta_message_box__deps: ['$SorvantaMessageBox', '$SorvantaWait'],
  sorvanta_message_box: function(text, caption, yesNo, error) {
    const words = UTF16ToString(text), title = UTF16ToString(caption);
    // An error before the window is up: the program could not start, and the
    // page's status line, which still said it was starting, says why (page.html).
    if (error && !document.documentElement.dataset.sorvanta && typeof window.sorvantaFailed === 'function')
      window.sorvantaFailed(words);
    return SorvantaWait.run(function() {
      return SorvantaMessageBox.show(words, title, yesNo, error);
    });
  },
});
